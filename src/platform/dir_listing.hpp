// The folder browser's listing: the subfolders of one folder with a few hints (a git repository,
// the kinds of project it holds, hidden by its name) and the way up.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace tevask::dirs {

inline constexpr std::size_t kMaxListedFolders = 400;

struct DirListingEntry {
  std::string name;
  std::string path;
  bool git = false;
  std::vector<std::string> kinds;  // "Node", "Rust", "Python", "Go", in that order
  bool hidden = false;
  bool operator==(const DirListingEntry&) const = default;
};

struct DirListing {
  std::string path;                   // as asked, trimmed; "" for the start list
  std::optional<std::string> parent;  // "" for the root, whose way up is the start list
  std::vector<DirListingEntry> entries;
};

[[nodiscard]] Json to_json(const DirListingEntry& e);
[[nodiscard]] Json to_json(const DirListing& l);

// Hidden by name alone: a leading "." or "$", or the volume's own system folder.
[[nodiscard]] bool hidden_name(std::string_view name);

// An empty path lists the places to start from: the home folder and the root. Any other path
// must be an absolute existing folder; its subfolders come sorted, visible ones first, by their
// lower-cased names, at most 400. Reads the disk.
[[nodiscard]] Result<DirListing> list_dir(std::string_view path);

}  // namespace tevask::dirs
