/*
 * Starts child processes through posix_spawn. resolve_program turns the job's program into a path,
 * and spawn_hidden joins that path with the stream redirections, signal defaults, environment and
 * folder in a single call. Both the PATH search and the child's environment put the job's
 * variables ahead of this process's.
 */
#include "host/spawn_posix.hpp"

#include <fcntl.h>
#include <signal.h>

#include <cstdlib>

#include "host/env.hpp"

namespace tevask::host {
namespace {

// The pointers aim into `strings`, which must outlive the result and stay unchanged. The closing
// null marks the end of the array for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// PATH as the child will see it, for resolving a bare program name.
std::string child_path(const ChildSpec& job) {
  for (const auto& [key, value] : job.env)
    if (key == "PATH") return value;
  const char* p = std::getenv("PATH");
  return p != nullptr ? p : "";
}

}  // namespace

std::vector<std::string> child_env(const ChildSpec& job) {
  auto env = Environment::current();
  for (const auto& [key, value] : job.env) env.set(key, value);
  return env.entries();
}

std::optional<std::string> resolve_program(const ChildSpec& job) {
  if (job.program.find('/') != std::string::npos) return job.program;
  return search_path(job.program, child_path(job));
}

void init_spawn_attr(posix_spawnattr_t& attr, int flags) {
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // An ignored signal stays ignored across exec, so without this a child would inherit, for
  // example, an ignored SIGPIPE.
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(
      &attr, static_cast<short>(flags | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
}

std::expected<pid_t, int> spawn_hidden(const std::string& program, const ChildSpec& job,
                                       std::array<int, 3> streams) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int target = 0; target < 3; ++target) {
    int end = streams[static_cast<std::size_t>(target)];
    if (end >= 0)
      posix_spawn_file_actions_adddup2(&actions, end, target);
    else
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null",
                                       target == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  // Comes after the duplications, because it also closes the source descriptors they copy from.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (job.cwd) posix_spawn_file_actions_addchdir_np(&actions, job.cwd->c_str());

  posix_spawnattr_t attr;
  init_spawn_attr(attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_USEVFORK);
  // Group 0 means a new group whose id is the child's own pid.
  posix_spawnattr_setpgroup(&attr, 0);
  // A named object, since the arrays it hands to posix_spawn point into strings it owns.
  SpawnArgs args(program, job.args, child_env(job));
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, args.argv(), args.envp());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (rc != 0) return std::unexpected(rc);
  return pid;
}

SpawnArgs::SpawnArgs(const std::string& program, const std::vector<std::string>& args,
                     std::vector<std::string> env)
    : env_store_(std::move(env)) {
  arg_store_.reserve(args.size() + 1);
  arg_store_.push_back(program);
  arg_store_.insert(arg_store_.end(), args.begin(), args.end());
  // Pointers are taken only once the store is complete: growing it would move the strings, and
  // short ones keep their characters inside the string object.
  argv_ = pointers(arg_store_);
  envp_ = pointers(env_store_);
}

}  // namespace tevask::host
