// The summary of one folder: whether it exists, its canonical path, the kinds of project its
// marker files show, the git repository holding it with its branch, and git's counts of changes
// and of commits ahead of and behind the upstream. Reads files and runs git's status once; never
// changes anything and keeps no state, so any number may run at once.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/json_writer.hpp"

namespace tevask::project {

struct FolderInfo {
  std::optional<std::string> canonical_path;
  bool exists = false;
  bool git = false;
  std::optional<std::string> branch;
  std::vector<std::string> kinds;
  std::uint32_t changes = 0;
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;

  bool operator==(const FolderInfo&) const = default;
};

// Compact, nulls written: {canonicalPath, exists, git, branch, kinds, changes, ahead, behind}.
void write(json::Writer& w, const FolderInfo& info);
[[nodiscard]] Json to_json(const FolderInfo& info);

struct ProjectKind {
  std::string_view name;
  std::array<std::string_view, 5> markers;  // empty places unused
};
// In the order kinds are reported; a kind is present when one of its markers is a file directly
// in the folder.
inline constexpr std::array<ProjectKind, 8> PROJECT_KINDS{{
    {"Node.js", {"package.json"}},
    {"Rust", {"Cargo.toml"}},
    {"Python", {"pyproject.toml", "requirements.txt", "setup.py", "Pipfile"}},
    {"Go", {"go.mod"}},
    {"PHP", {"composer.json"}},
    {"Ruby", {"Gemfile"}},
    {"Java", {"pom.xml", "build.gradle", "build.gradle.kts"}},
    {"Docker",
     {"Dockerfile", "docker-compose.yml", "compose.yaml", "compose.yml", "docker-compose.yaml"}},
}};

// A git status that runs longer is killed and its counts stay 0: a huge or hung repository must
// not hold the summary, which the page waits for before opening a folder.
inline constexpr std::chrono::milliseconds kStatusTimeLimit{10'000};

// Blocking. A relative path or one that is not a directory gives the empty summary.
[[nodiscard]] FolderInfo inspect_folder(std::string_view folder,
                                        std::chrono::milliseconds status_limit = kStatusTimeLimit);

// The git directory of the repository holding `folder` (a ".git" folder, or the target of a
// ".git" file's "gitdir:" line), searching upward; none outside every repository.
[[nodiscard]] std::optional<std::filesystem::path> find_git_dir(
    const std::filesystem::path& folder);

// The branch named by the text of a HEAD file: the name under refs/heads/, another reference
// whole, or the first seven characters of a detached commit id; none when unusable.
[[nodiscard]] std::optional<std::string> branch_from_head(std::string_view head);

// The number after the first "ahead " (or "behind ") of a status header; 0 without one or when
// it does not fit in 32 bits.
[[nodiscard]] std::uint32_t header_count(std::string_view header, std::string_view word);

}  // namespace tevask::project
