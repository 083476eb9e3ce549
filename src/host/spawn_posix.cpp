#include "host/spawn_posix.hpp"

#include <signal.h>

namespace tevask::host {
namespace {

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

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
