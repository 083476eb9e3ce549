// What the children started through posix_spawn have in common.
#pragma once

#include <spawn.h>

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "host/process.hpp"

namespace tevask::host {

// Initialises `attr` with `flags` and with every signal at its default action and none
// blocked in the child, whatever the spawning thread had set.
void init_spawn_attr(posix_spawnattr_t& attr, int flags);

// The child's environment: this process's, with the child's own variables set over it.
[[nodiscard]] std::vector<std::string> child_env(const ChildSpec& job);

// The program as an absolute path: a name with a "/" as given, a bare name searched on the PATH
// the child will see; none when it is on no PATH folder.
[[nodiscard]] std::optional<std::string> resolve_program(const ChildSpec& job);

// The one start of a hidden child: `program` (absolute) with the arguments, environment and
// folder of `job`; its standard input, output and error the descriptors given in `streams` (-1:
// the null device), every other descriptor closed, a process group of its own and every signal
// reset. Gives the child's pid, or the system's error number.
[[nodiscard]] std::expected<pid_t, int> spawn_hidden(const std::string& program,
                                                     const ChildSpec& job,
                                                     std::array<int, 3> streams);

// The argument and environment arrays posix_spawn takes, over strings held here.
class SpawnArgs {
 public:
  SpawnArgs(const std::string& program, const std::vector<std::string>& args,
            std::vector<std::string> env);
  SpawnArgs(const SpawnArgs&) = delete;
  SpawnArgs& operator=(const SpawnArgs&) = delete;

  [[nodiscard]] char* const* argv() { return argv_.data(); }
  [[nodiscard]] char* const* envp() { return envp_.data(); }

 private:
  std::vector<std::string> arg_store_;
  std::vector<std::string> env_store_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

}  // namespace tevask::host
