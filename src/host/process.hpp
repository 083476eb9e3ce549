// Hidden child processes: started without a terminal, in a process group of their own, with
// standard input from /dev/null, their output read until they end or a time limit passes.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace tevask::host {

struct NormalExit {
  int code;
};
struct SignalExit {
  int signal;
};
using ExitStatus = std::variant<NormalExit, SignalExit>;

// The shell convention: the code itself, or 128 + the signal.
[[nodiscard]] int exit_code(const ExitStatus& status);

struct ChildSpec {
  std::string program;  // absolute path, or a bare name looked up in the child's PATH
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;  // overrides of the inherited environment
  std::optional<std::string> cwd;
  std::optional<std::string> input;  // written to standard input, which is /dev/null otherwise
};

struct ChildOutput {
  ExitStatus status;
  std::string out;
  std::string err;
  bool timed_out = false;  // killed at the time limit, with its whole process group
};

struct RunLimits {
  std::chrono::milliseconds timeout{30'000};
  std::size_t max_output = 64u << 20;  // per stream; the rest is read and dropped
};

// The first executable regular file named `name` in the folders of `path`, skipping empty and
// relative entries so the result is always absolute. A name with a "/" is taken as a path.
[[nodiscard]] std::optional<std::string> search_path(std::string_view name, std::string_view path);

// Starts the child, reads its output, polls it every 25 ms and kills its process group at the
// time limit. The group is never signalled after the child has been reaped.
[[nodiscard]] Result<ChildOutput> run_child(const ChildSpec& child, RunLimits limits = {});

}  // namespace tevask::host
