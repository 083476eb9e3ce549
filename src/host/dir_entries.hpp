// The names in one folder read straight from the system, for listings a person waits on at
// every keystroke: several times cheaper than a path object per entry.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tevask::host {

struct DirEntry {
  std::string name;     // as the system gives it: not necessarily UTF-8
  bool folder = false;  // through links: a link to a folder is one, a broken link is not
};

// The entries of `dir` without "." and ".."; none when it cannot be opened. Only links and
// entries of unknown type cost a look at what they point to.
[[nodiscard]] std::optional<std::vector<DirEntry>> read_dir_entries(const std::string& dir);

}  // namespace tevask::host
