/*
 * Serves the option and subcommand tables, which are compiled in as text. The first lookup or
 * count in a family parses its text into a Family; later ones reuse it, searching the sorted keys
 * and returning a span over the shared rows. Rows and keys are views into the constant text and
 * nothing changes after construction, so spans stay valid for the life of the process.
 */
#include "complete/tables.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/text.hpp"

namespace tevask::complete {
namespace {

constexpr std::string_view kOptionTables =
#include "complete/option_tables.inc"
    ;

constexpr std::string_view kSubcommandTables =
#include "complete/subcommand_tables.inc"
    ;

// A table family read once from its text: the rows in their order, and each key with the
// range of its list, sorted by key for lookups that allocate nothing.
struct Family {
  std::vector<TableRow> rows;
  std::vector<std::pair<std::string_view, std::pair<std::size_t, std::size_t>>> keys;
  std::size_t lists = 0;

  explicit Family(std::string_view source) {
    std::vector<std::string_view> pending;
    std::size_t first = 0;
    auto close = [&] {
      // Every key of the header gets the same range. With "pip|pip3" first in the text and two
      // rows below it, both keys store {0, 2} and the rows exist once.
      for (auto key : pending) keys.push_back({key, {first, rows.size() - first}});
      pending.clear();
    };
    for (auto line : text::split_lines(source)) {
      if (line.empty()) continue;
      // Two leading spaces mark a row; any other line that is not empty is a header. The first
      // space after the indent parts the word from its description, which may contain more spaces.
      if (line.starts_with("  ")) {
        line.remove_prefix(2);
        auto blank = line.find(' ');
        rows.push_back({line.substr(0, blank), line.substr(blank + 1)});
        continue;
      }
      // The previous list must be closed before first moves, since its length is measured from the
      // old value.
      close();
      ++lists;
      first = rows.size();
      while (true) {
        auto bar = line.find('|');
        pending.push_back(line.substr(0, bar));
        if (bar == line.npos) break;
        line.remove_prefix(bar + 1);
      }
    }
    // No header follows the last list, so it is closed here; without this its keys would be
    // missing.
    close();
    std::sort(keys.begin(), keys.end());
  }

  [[nodiscard]] std::span<const TableRow> find(std::string_view key) const {
    auto it =
        std::lower_bound(keys.begin(), keys.end(), key,
                         [](const auto& entry, std::string_view k) { return entry.first < k; });
    if (it == keys.end() || it->first != key) return {};
    return std::span<const TableRow>(rows).subspan(it->second.first, it->second.second);
  }

  [[nodiscard]] TableCounts counts() const { return {keys.size(), lists, rows.size()}; }
};

// Never destroyed: completion threads may look up while the process exits.
const Family& options() {
  // The language makes this initialization run once, even when several threads ask first at the
  // same time.
  static const Family* family = new Family(kOptionTables);
  return *family;
}

const Family& subcommands() {
  static const Family* family = new Family(kSubcommandTables);
  return *family;
}

}  // namespace

bool is_help_program(std::string_view cmd) {
  return std::find(HELP_PROGRAMS.begin(), HELP_PROGRAMS.end(), cmd) != HELP_PROGRAMS.end();
}

std::span<const TableRow> options_for(std::string_view key) {
  return options().find(key);
}

std::span<const TableRow> subcommands_for(std::string_view path) {
  return subcommands().find(path);
}

TableCounts option_table_counts() {
  return options().counts();
}

TableCounts subcommand_table_counts() {
  return subcommands().counts();
}

}  // namespace tevask::complete
