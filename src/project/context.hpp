// The short Spanish description of a folder that texts sent to a model may carry: its kinds of
// project, package manager and script names, git branch, Makefile targets, well-known project
// files and counts of its files by extension. It never holds the folder's path, file contents or
// any file name beyond the fixed ones it tests for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tevask::project {

inline constexpr std::size_t kMaxScripts = 40;
inline constexpr std::size_t kMaxTargets = 30;
inline constexpr std::size_t kMaxGroups = 12;

// Blocking (the file system and one git status). Lines joined with "\n"; the empty text for a
// folder that does not exist. Whatever cannot be read is left out.
[[nodiscard]] std::string build_project_context(std::string_view folder);

// The target names of a Makefile's text, in file order, without repeats, at most 30.
[[nodiscard]] std::vector<std::string> makefile_targets(std::string_view text);

}  // namespace tevask::project
