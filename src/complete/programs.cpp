/*
 * Looks programs up and prepares their child processes with one shared PATH, so a child searches
 * the same folders its own program was found in.
 */
#include "complete/programs.hpp"

#include <mutex>

#include "platform/programs.hpp"

namespace tevask::complete {
namespace {

struct Override {
  std::mutex mutex;
  std::optional<std::string> path;
};

// Never destroyed: background jobs may look programs up while the process exits.
Override& override_path() {
  static Override* o = new Override();
  return *o;
}

}  // namespace

std::string search_path() {
  auto& o = override_path();
  std::lock_guard lock(o.mutex);
  // The optional is tested, not its text, so an empty override still replaces the real PATH. The
  // copy is made under the lock.
  return o.path ? *o.path : platform::path_cache();
}

void set_search_path_for_tests(std::optional<std::string> path) {
  auto& o = override_path();
  std::lock_guard lock(o.mutex);
  o.path = std::move(path);
}

std::optional<std::string> find_program(std::string_view name) {
  return platform::find_executable_in(name, search_path());
}

host::ChildSpec program_command(std::string path) {
  host::ChildSpec child;
  child.program = std::move(path);
  child.env.emplace_back("PATH", search_path());
  return child;
}

}  // namespace tevask::complete
