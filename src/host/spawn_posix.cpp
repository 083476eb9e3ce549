#include "host/spawn_posix.hpp"

#include <signal.h>

#include <cstdlib>

#include "host/env.hpp"

namespace tevask::host {
namespace {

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
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(
      &attr, static_cast<short>(flags | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
}

SpawnArgs::SpawnArgs(const std::string& program, const std::vector<std::string>& args,
                     std::vector<std::string> env)
    : env_store_(std::move(env)) {
  arg_store_.reserve(args.size() + 1);
  arg_store_.push_back(program);
  arg_store_.insert(arg_store_.end(), args.begin(), args.end());
  argv_ = pointers(arg_store_);
  envp_ = pointers(env_store_);
}

}  // namespace tevask::host
