/*
 * Builds scored file and folder candidates for one typed word. complete_path cuts the word at its
 * last "/", resolves the first part against the home folder, the root or the working folder, and
 * scores the entries listed there against the rest. The text inserted keeps the folder part as it
 * was typed, while the label shows the entry's name alone. An unset home or a folder that can't be
 * listed ends the search early with whatever was gathered so far.
 */
#include "complete/paths.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "complete/fuzzy.hpp"
#include "complete/quote.hpp"
#include "host/dir.hpp"

namespace tevask::complete {
namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string name;
  std::string key;  // the lower-cased name the listing is sorted by
  std::int32_t score;
  bool folder;
};

bool has_hint(std::string_view lowered, const std::vector<std::string_view>& hints) {
  return std::any_of(hints.begin(), hints.end(),
                     [&](std::string_view hint) { return lowered.ends_with(hint); });
}

}  // namespace

std::optional<std::string> home_folder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) return std::nullopt;
  return std::string(home);
}

std::vector<ScoredItem> complete_path(const CompletionContext& context, std::string_view token,
                                      std::optional<char> opening, bool folders_only,
                                      const std::vector<std::string_view>& hints) {
  std::vector<ScoredItem> items;
  bool ps = context.powershell;
  if (token == "~") {
    items.push_back({300, {quote_path("~/", opening, true, ps), "~/", "folder", std::nullopt}});
    return items;
  }
  auto slash = token.rfind('/');
  // "src/ma" splits into "src/" and "ma"; a word without a slash is all name, and its empty folder
  // part leads to the working folder.
  auto folder_part = slash == token.npos ? std::string_view() : token.substr(0, slash + 1);
  auto name_part = slash == token.npos ? token : token.substr(slash + 1);
  // The parent folder is added by hand and the search goes on: ".." also begins with a dot, so
  // hidden entries are listed too.
  if (name_part == "..") {
    auto path = std::string(folder_part) + "../";
    items.push_back({350, {quote_path(path, opening, true, ps), "../", "folder", std::nullopt}});
  }

  fs::path folder;
  if (folder_part.starts_with("~/")) {
    auto home = home_folder();
    if (!home) return items;
    folder = fs::path(*home) / folder_part.substr(2);
  } else if (folder_part.starts_with('/')) {
    folder = fs::path(folder_part);
  } else {
    folder = fs::path(context.working_folder) / folder_part;
  }

  bool show_hidden = name_part.starts_with('.');
  std::vector<Entry> found;
  auto listing = host::read_dir_entries(folder.string());
  if (!listing) return items;
  for (auto& entry : *listing) {
    if (entry.name.starts_with('.') && !show_hidden) continue;
    if (folders_only && !entry.folder) continue;
    auto name = utf8::is_valid(entry.name) ? std::move(entry.name) : utf8::make_valid(entry.name);
    auto score = fuzzy_score(name, name_part);
    if (!score) continue;
    auto key = text::to_lower(name);
    // With equal fuzzy scores a hinted file ends 3 above a folder (8 against 5).
    if (entry.folder)
      *score += 5;
    else if (has_hint(key, hints))
      *score += 8;
    found.push_back({std::move(name), std::move(key), *score, entry.folder});
  }
  // Sorting only the matches gives the order a sort of the whole listing would. The keys are
  // sorted with their places, the place settling equal keys as a stable sort would, and the
  // entries themselves never move.
  std::vector<std::pair<std::string_view, std::uint32_t>> order;
  // The order holds views into the keys inside `found`, so `found` must not grow or lose its keys
  // from here on.
  order.reserve(found.size());
  for (std::uint32_t i = 0; i < found.size(); ++i) order.emplace_back(found[i].key, i);
  std::sort(order.begin(), order.end());
  items.reserve(items.size() + found.size());
  for (auto [key, i] : order) {
    auto& e = found[i];
    auto suffix = e.folder ? "/" : "";
    // Built before the name is moved into the label below.
    auto insert = quote_path(as_argument_path(std::string(folder_part) + e.name + suffix), opening,
                             e.folder, ps);
    items.push_back({e.score,
                     {std::move(insert), std::move(e.name) + suffix, e.folder ? "folder" : "file",
                      std::nullopt}});
  }
  return items;
}

void append_demoted(std::vector<ScoredItem>& target, std::vector<ScoredItem> items) {
  target.reserve(target.size() + items.size());
  for (auto& s : items) target.push_back({s.score - 50, std::move(s.item)});
}

}  // namespace tevask::complete
