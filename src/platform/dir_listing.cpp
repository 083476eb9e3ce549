/*
 * Lists the subfolders of a folder, or the places to start from when the path is blank, and turns
 * the result into JSON. list_dir checks and opens the folder, then draws subfolders one at a time
 * from next_folder, which does the disk checks for each. Sorting and cutting wait until all have
 * been read. Names and paths are made valid UTF-8 as entries are built, so sorting, the hidden
 * test and the JSON all work on that text.
 */
#include "platform/dir_listing.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "host/dir.hpp"
#include "host/file_probe.hpp"
#include "platform/folders.hpp"

namespace tevask::dirs {
namespace fs = std::filesystem;

namespace {

// The marker's own attributes, as a link and not what it points to.
bool present(const fs::path& folder, const char* marker) {
  return host::stat_path(folder / marker, host::Links::Refuse).has_value();
}

// A folder can be of several kinds: one with package.json and go.mod gives "Node", "Go". The two
// Python markers share one test, so having both still gives a single "Python".
std::vector<std::string> project_kinds(const fs::path& folder) {
  std::vector<std::string> kinds;
  if (present(folder, "package.json")) kinds.emplace_back("Node");
  if (present(folder, "Cargo.toml")) kinds.emplace_back("Rust");
  if (present(folder, "pyproject.toml") || present(folder, "requirements.txt"))
    kinds.emplace_back("Python");
  if (present(folder, "go.mod")) kinds.emplace_back("Go");
  return kinds;
}

DirListingEntry start_place(const std::string& path) {
  auto name = fs::path(path).filename().string();
  DirListingEntry entry;
  // The root has no file name, so "/" is shown by its path; "/srv/data" is shown as "data".
  entry.name = utf8::make_valid(name.empty() ? path : name);
  entry.path = utf8::make_valid(path);
  return entry;
}

DirListing start_list() {
  DirListing out;
  auto home = platform::home_dir();
  // With "/" as home, the root would otherwise be listed twice.
  if (platform::folder_key(home) != "/") out.entries.push_back(start_place(home));
  out.entries.push_back(start_place("/"));
  return out;
}

std::string parent_of(std::string_view path) {
  // The key drops trailing slashes first: parent_path of "/srv/data/" would be "/srv/data" itself,
  // not "/srv".
  auto key = platform::folder_key(path);
  if (key == "/") return "";
  return utf8::make_valid(fs::path(key).parent_path().string());
}

// The next subfolder of an open listing (links followed), or none at the end. Entries that
// cannot be read, files and broken links are passed over.
std::optional<DirListingEntry> next_folder(host::Dir& listing, const fs::path& folder) {
  while (true) {
    auto next = listing.next();
    // A failed read ends the listing just as its real end does, keeping the subfolders already
    // found.
    if (!next || !*next) return std::nullopt;
    fs::path path = folder / (*next)->name;
    if (!host::is_directory(path.string())) continue;
    DirListingEntry entry;
    entry.name = utf8::make_valid(path.filename().string());
    entry.path = utf8::make_valid(path.string());
    entry.kinds = project_kinds(path);
    entry.git = present(path, ".git");
    entry.hidden = hidden_name(entry.name);
    return entry;
  }
}

}  // namespace

Json to_json(const DirListingEntry& e) {
  return Json{
      {"name", e.name}, {"path", e.path}, {"git", e.git}, {"kinds", e.kinds}, {"hidden", e.hidden}};
}

Json to_json(const DirListing& l) {
  Json entries = Json::array();
  for (const auto& e : l.entries) entries.push_back(to_json(e));
  // A null parent belongs to the start list, which has no way up; the root's "" is a real answer
  // and leads back to that list.
  return Json{{"path", l.path},
              {"parent", l.parent ? Json(*l.parent) : Json(nullptr)},
              {"entries", std::move(entries)}};
}

bool hidden_name(std::string_view name) {
  return name.starts_with('.') || name.starts_with('$') || name == "System Volume Information";
}

Result<DirListing> list_dir(std::string_view path) {
  auto trimmed = text::trim(path);
  if (trimmed.empty()) return start_list();

  fs::path folder(trimmed);
  if (!platform::is_absolute(trimmed) || !host::is_directory(folder.string()))
    return fail(fmt::format("«{}» no es una carpeta.", trimmed));
  auto listing = host::Dir::open(folder);
  if (!listing)
    return fail(fmt::format("No se puede abrir «{}»: {}", trimmed, listing.error().message()));

  std::vector<std::pair<std::string, DirListingEntry>> found;
  while (auto entry = next_folder(*listing, folder)) {
    // Lowered once per entry here, not again in every comparison of the sort.
    auto key = text::to_lower(entry->name);
    found.emplace_back(std::move(key), std::move(*entry));
  }
  // Stable, so names differing only in case, such as "Docs" and "docs", stay in the order they
  // were read.
  std::ranges::stable_sort(found, [](const auto& a, const auto& b) {
    if (a.second.hidden != b.second.hidden) return !a.second.hidden;
    return a.first < b.first;
  });
  // Cut only after sorting, so hidden folders go first: of 390 visible and 30 hidden, all the
  // visible and the first 10 hidden stay.
  if (found.size() > kMaxListedFolders) found.resize(kMaxListedFolders);

  DirListing out;
  out.path = std::string(trimmed);
  out.parent = parent_of(trimmed);
  out.entries.reserve(found.size());
  for (auto& [key, entry] : found) out.entries.push_back(std::move(entry));
  return out;
}

}  // namespace tevask::dirs
