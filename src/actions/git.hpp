// Git run hidden for the built-in actions: the recorded runner that leaves a detail step of
// each run, the status of the repository holding a folder, and its local branches.
// Every function blocks until git has exited; callers keep them off the runtime's workers.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "activities/results.hpp"
#include "activities/steps.hpp"
#include "base/result.hpp"
#include "host/child.hpp"
#include "platform/git.hpp"

namespace tevask::actions {

// A git that runs longer than this is killed with its group: a hung git must not hold a worker
// of the blocking pool forever.
inline constexpr std::chrono::milliseconds kGitTimeLimit{120'000};

struct GitOutput {
  std::string stdout_text;  // UTF-8 with U+FFFD for invalid sequences; NULs kept
  std::string stderr_text;
  std::optional<std::int32_t> exit_code;
};

// Runs git with `args` in `folder`, built by the one git builder, its input empty and LC_ALL=C,
// LANGUAGE=C set, and appends exactly one detail step describing the run to `details`, also
// when git cannot start.
[[nodiscard]] std::expected<GitOutput, host::StartFailure> run_git_recorded(
    const std::vector<std::string>& args, const std::string& folder,
    std::vector<activities::DetailStep>& details, platform::GitAsk ask = platform::GitAsk::Unasked);

struct GitStatusOutcome {
  Result<activities::GitResult> result;
  std::vector<activities::DetailStep> details;  // the steps of the git runs, in their order
};

// The state of the repository holding `folder`: never fails otherwise than by the result's
// non-repository states or its error sentence.
[[nodiscard]] GitStatusOutcome git_status(const std::string& folder);

[[nodiscard]] std::string_view git_change_label(char code);

// The most changes one list of a status keeps.
inline constexpr std::size_t kMaxGitChanges = 2000;
// Adds `change` to `list`, or counts it in `omitted` once the list is full.
void push_git_change(std::vector<activities::GitChange>& list, std::uint32_t& omitted,
                     activities::GitChange change);

// Reads git's "status --porcelain=v1 -z --branch" output into a status with `root`.
[[nodiscard]] activities::GitRepoStatus parse_porcelain(std::string_view out, std::string root);

// Git's standard output, or one sentence: for operations that are not recorded anywhere.
[[nodiscard]] Result<std::string> run_git(const std::string& folder,
                                          const std::vector<std::string>& args,
                                          platform::GitAsk ask = platform::GitAsk::Unasked);
// Whether `file` is a regular file that the repository holding it tracks, with no change in
// the working tree or the index: what its history vouches for. Any failure is false.
[[nodiscard]] bool tracked_unmodified(const std::filesystem::path& file);
// The local branch names of the repository holding `folder`, in git's order.
[[nodiscard]] Result<std::vector<std::string>> list_local_branches(const std::string& folder);
// Switches the working tree to `branch`, which must be one of the local branches exactly.
[[nodiscard]] Result<void> switch_local_branch(const std::string& folder,
                                               const std::string& branch);

}  // namespace tevask::actions
