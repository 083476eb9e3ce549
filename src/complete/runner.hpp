// The programs completion reads names from (git, docker, PowerShell): run with their output
// collected, under a time limit and a cap, so a slow, hung or flooding program costs at most
// its limit and yields nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/process.hpp"

namespace tevask::complete {

inline constexpr std::size_t kOutputCap = 4u << 20;
inline constexpr std::chrono::seconds kToolLimit{8};

struct ProgramOutput {
  std::uint32_t status = 0;
  std::string stdout_bytes;
};

// Runs `command` with standard input and error on the null device and its output piped. None
// when it cannot start, ends by a signal, passes `limit` (its process group is then killed)
// or writes more than 4 MiB.
[[nodiscard]] std::optional<ProgramOutput> run_with_timeout(const host::ChildSpec& command,
                                                            std::chrono::milliseconds limit);

// The non-empty, trimmed lines of `text`, its invalid UTF-8 replaced; "\r\n" ends a line too.
[[nodiscard]] std::vector<std::string> clean_lines(std::string_view text);

// The clean lines a program found on PATH prints in `folder` with `args`, or none when it is
// not found, fails, exits other than 0 or passes `limit`.
[[nodiscard]] std::vector<std::string> run_tool_lines(std::string_view program,
                                                      const std::vector<std::string>& args,
                                                      const std::string& folder,
                                                      std::chrono::milliseconds limit = kToolLimit);

}  // namespace tevask::complete
