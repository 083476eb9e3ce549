#include "complete/paths.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "complete/fuzzy.hpp"
#include "complete/quote.hpp"

namespace tevask::complete {
namespace fs = std::filesystem;

namespace {

struct Candidate {
  std::string key;  // the lower-cased name the listing is sorted by
  ScoredItem scored;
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
  auto folder_part = slash == token.npos ? std::string_view() : token.substr(0, slash + 1);
  auto name_part = slash == token.npos ? token : token.substr(slash + 1);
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
  std::vector<Candidate> found;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    auto name = utf8::make_valid(it->path().filename().native());
    if (name.starts_with('.') && !show_hidden) continue;
    std::error_code type_ec;
    // Follows links: a link to a folder is a folder, a broken one a file.
    bool is_folder = it->is_directory(type_ec);
    if (folders_only && !is_folder) continue;
    auto score = fuzzy_score(name, name_part);
    if (!score) continue;
    auto key = text::to_lower(name);
    if (is_folder)
      *score += 5;
    else if (has_hint(key, hints))
      *score += 8;
    auto suffix = is_folder ? "/" : "";
    auto insert = quote_path(std::string(folder_part) + name + suffix, opening, is_folder, ps);
    CompletionItem item{std::move(insert), name + suffix, is_folder ? "folder" : "file",
                        std::nullopt};
    found.push_back({std::move(key), {*score, std::move(item)}});
  }
  // Sorting only the matches gives the order a sort of the whole listing would.
  std::stable_sort(found.begin(), found.end(),
                   [](const Candidate& a, const Candidate& b) { return a.key < b.key; });
  items.reserve(items.size() + found.size());
  for (auto& c : found) items.push_back(std::move(c.scored));
  return items;
}

void append_demoted(std::vector<ScoredItem>& target, std::vector<ScoredItem> items) {
  target.reserve(target.size() + items.size());
  for (auto& s : items) target.push_back({s.score - 50, std::move(s.item)});
}

}  // namespace tevask::complete
