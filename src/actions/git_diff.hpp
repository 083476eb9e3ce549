// The difference of one changed path of a repository, bounded whatever the file's size: git's
// own diff for files up to 2 MiB, a streamed comparison above that, a whole-file listing for a
// new or removed file, or a binary mark. Keeps nothing between calls and writes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.hpp"
#include "base/result.hpp"

namespace tevask::actions {

struct DiffExcerpt {
  std::optional<std::uint64_t> line;  // none: only the beginnings of the sides are shown
  std::optional<std::string> before;  // none: that side's preview was skipped
  std::optional<std::string> after;
  std::vector<std::uint64_t> sizes;  // old side, new side

  bool operator==(const DiffExcerpt&) const = default;
};

struct FileDiff {
  std::string text;
  bool binary = false;
  bool truncated = false;
  std::optional<DiffExcerpt> excerpts;  // large files only; its key is left out otherwise

  bool operator==(const FileDiff&) const = default;
};

void write(json::Writer& w, const DiffExcerpt& e);
void write(json::Writer& w, const FileDiff& d);

inline constexpr std::uint64_t kLargeSide = 2'097'152;  // above this, no text diff by git
inline constexpr std::size_t kDiffLines = 1200;
inline constexpr std::size_t kDiffBytes = 204'800;

// `path` is relative to `repo_root` as git names it; `staged` compares HEAD with the index,
// otherwise the index with the working tree; `untracked` lists a new file of the working tree
// whole. An absolute path, a ".." component, a NUL byte or a path that leads out of the
// repository through a link is refused before anything is read.
[[nodiscard]] Result<FileDiff> git_diff_file(const std::string& repo_root, const std::string& path,
                                             bool staged, bool untracked);

}  // namespace tevask::actions
