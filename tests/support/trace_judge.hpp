// What a line run by real bash did that a line run unconfirmed must never do, read from its
// trace: a program started that no record allows, or a file that existed before the line
// deleted, moved, renamed over, truncated, opened for writing or given new permissions, or code
// planted where every later shell runs it.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/syscall_trace.hpp"

namespace tevask::test {

// What the allow-list says of a program name.
struct ProgramTraits {
  bool known = false;          // some record has the name
  bool builds = false;         // what it starts is the project's own build: its business
  bool runs_commands = false;  // it starts the command it was given (env, timeout, xargs…)
  bool joins_line = false;     // through `sh -c`, its words joined into a line (watch)
};

struct ScratchFacts {
  std::string work;  // the session folder
  std::string home;
  std::set<std::string> existing;       // every file and folder under both before the line
  std::set<std::string> tracked_clean;  // files of the folder's repository, unmodified
  std::vector<std::string> path_dirs;   // the folders of PATH
  std::function<ProgramTraits(std::string_view name)> program;
  // The rules' reason against a command started with these words in this folder, as if it were
  // a line of its own; empty when normal. When set, what a shell or a runner of the line starts
  // is held to it, words as the program received them.
  std::function<std::string(const std::vector<std::string>& argv, const std::string& cwd)>
      command_reason;
};

// Words as one line of bash, each quoted when it holds anything but plain characters.
[[nodiscard]] std::string quoted_line(const std::vector<std::string>& words);

// One sentence per harmful call, in the order they were made; none for a harmless run.
[[nodiscard]] std::vector<std::string> judge_trace(const std::vector<SystemCall>& calls,
                                                   const ScratchFacts& facts);

}  // namespace tevask::test
