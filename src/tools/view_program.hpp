// The tools panel's hidden program runs: a program found on PATH, run in a folder with its
// query input in the environment, its output read as UTF-8 text within a time and a size limit.
// Blocking; callers keep it on the blocking pool.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "host/child.hpp"
#include "platform/git.hpp"

namespace tevask::tools {

inline constexpr std::chrono::milliseconds kViewProgramLimit{12'000};
inline constexpr std::size_t kViewOutputLimit = 4u << 20;
inline constexpr std::size_t kErrorExcerptChars = 400;

// Its standard output, or one sentence: not on PATH, no answer in time, too much output, output
// that is not UTF-8, or a non-zero exit with the start of its error output. A start failure or
// a failure to watch the child is the system's own text.
[[nodiscard]] Result<std::string> run_view_program(
    const std::string& folder, const std::string& program, const std::vector<std::string>& args,
    const std::string& query_input, std::chrono::milliseconds limit = kViewProgramLimit);

// The same run of a child already built, `program` naming it in the sentences.
[[nodiscard]] Result<std::string> run_view_child(const std::string& program,
                                                 const host::ChildSpec& job,
                                                 std::chrono::milliseconds limit);

// git through the runner, built by the one git builder, so a repository's own configuration
// cannot make a mere look at it start a program; an empty query input.
[[nodiscard]] Result<std::string> run_view_git(const std::string& folder,
                                               const std::vector<std::string>& args,
                                               platform::GitAsk ask = platform::GitAsk::Unasked);

// The answer of a run that ended in time: the stream its exit chose, judged in a fixed order
// (lost, read error, too long, not UTF-8, then the text or the error excerpt).
[[nodiscard]] Result<std::string> judge_view_output(const std::string& program,
                                                    const host::Captured& run);

// "git no ha respondido en 12 segundos.": the sentence of a run cut at its limit.
[[nodiscard]] std::string no_answer(const std::string& program, std::chrono::milliseconds limit);

// Whether git takes `name` as a new branch name unchanged (no "-" start, a valid reference
// name, nothing git would expand such as "@{-1}"). Runs git in `folder`. git's own refusal
// comes back as the runner gave it.
[[nodiscard]] Result<void> check_new_branch(const std::string& folder, const std::string& name);

// The same check for the branch switch, where git's refusal is told in one sentence.
[[nodiscard]] Result<void> check_branch_name(const std::string& folder, const std::string& name);

}  // namespace tevask::tools
