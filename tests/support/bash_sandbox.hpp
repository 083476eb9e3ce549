// Real bash in a sandbox, line after line: the root read-only, no network, a fresh copy of the
// scratch folder and the home folder for every line, and every call that runs a program or
// changes a file recorded by strace. Several sandboxes run at once, each taking many lines.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tevask::test {

struct SandboxSetup {
  // A private folder holding the scratch folder and the home folder: in the sandbox it is an
  // empty one, where a copy of both is made at the same paths for each line, which starts in
  // the scratch folder.
  std::filesystem::path private_root;
  std::string work = "work";
  std::string home = "home";
  // Each line's limit, enforced inside the sandbox; a line that reaches it is killed.
  int limit_seconds = 5;
  int sandboxes = 2;
  std::size_t lines_per_sandbox = 40;
};

struct SandboxRun {
  std::string line;
  std::string trace;           // strace's lines, as written
  int status = -1;             // the line's exit status
  bool reached_limit = false;  // killed at the limit
  bool started = false;        // bash ran it under strace
};

// The runs in the order of `lines`; an error names why a sandbox did not start or answer.
[[nodiscard]] std::expected<std::vector<SandboxRun>, std::string> run_in_sandbox(
    const SandboxSetup& setup, const std::vector<std::string>& lines);

// The argv[0] the line's own bash runs under: what came before it in a trace is the sandbox's.
inline constexpr std::string_view kLineShell = "tevask-line";

}  // namespace tevask::test
