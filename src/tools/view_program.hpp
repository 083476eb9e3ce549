// The tools panel's hidden program runs: a program found on PATH, run in a folder with its
// query input in the environment, its output read as UTF-8 text within a time and a size limit.
// Blocking; callers keep it on the blocking pool.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace tevask::tools {

inline constexpr std::chrono::milliseconds kViewProgramLimit{12'000};
inline constexpr std::size_t kViewOutputLimit = 4u << 20;

// Its standard output, or one sentence: not on PATH, no answer in time, too much output, output
// that is not UTF-8, or a non-zero exit with the start of its error output.
[[nodiscard]] Result<std::string> run_view_program(
    const std::string& folder, const std::string& program, const std::vector<std::string>& args,
    const std::string& query_input, std::chrono::milliseconds limit = kViewProgramLimit);

// Whether git takes `name` as a new branch name unchanged (no "-" start, a valid reference
// name, nothing git would expand such as "@{-1}"). Runs git in `folder`.
[[nodiscard]] Result<void> check_branch_name(const std::string& folder, const std::string& name);

}  // namespace tevask::tools
