// The history view: the latest commits of the repository holding a folder, one row per commit
// with its parents so the page can draw the branch graph.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_writer.hpp"
#include "base/result.hpp"

namespace tevask::tools {

struct CommitRow {
  std::string hash;
  std::vector<std::string> parents;
  std::string date;
  std::string author;
  std::string subject;
};

void write(json::Writer& w, const CommitRow& r);

inline constexpr std::uint64_t kDefaultCommits = 50;
inline constexpr std::uint64_t kMaxCommits = 1000;
inline constexpr std::chrono::milliseconds kHistoryLimit{12'000};

// None is 50, 0 is 1, more than 1000 is 1000.
[[nodiscard]] std::uint64_t effective_limit(std::optional<std::uint64_t> limit);

// One row per line of five NUL-separated fields; shorter lines are passed over.
[[nodiscard]] std::vector<CommitRow> parse_git_log_rows(std::string_view text);

// Runs git's log in `folder`. git's own trimmed error text when it fails; a git that does not
// answer within `time_limit` is ended with its process group. `git` is the program to run.
[[nodiscard]] Result<std::vector<CommitRow>> commit_history(
    const std::string& folder, std::optional<std::uint64_t> limit,
    std::chrono::milliseconds time_limit = kHistoryLimit, const std::string& git = "git");

}  // namespace tevask::tools
