/*
 * Remembers which sessions had their shell changed by a typed line, in one process-wide set behind
 * a mutex, and forgets the dead sessions whenever the set is queried.
 */
#include "engine/runs/shell_state.hpp"

#include <mutex>
#include <unordered_set>

#include "policy/risk.hpp"

namespace tevask::engine {
namespace {

std::mutex changed_mutex;
std::unordered_set<std::string> changed_sessions;

}  // namespace

void note_typed_line(const std::string& session, std::string_view line) {
  if (!policy::changes_shell_state(line)) return;
  std::lock_guard lock(changed_mutex);
  changed_sessions.insert(session);
}

bool shell_changed(const std::string* session,
                   const std::function<bool(const std::string&)>& alive) {
  std::unordered_set<std::string> known;
  {
    // The query works on a copy so that alive is called without the mutex held and cannot block
    // note_typed_line.
    std::lock_guard lock(changed_mutex);
    known = changed_sessions;
  }
  for (auto it = known.begin(); it != known.end();) {
    if (alive(*it)) {
      ++it;
      continue;
    }
    {
      std::lock_guard lock(changed_mutex);
      changed_sessions.erase(*it);  // that shell is gone
    }
    it = known.erase(it);
  }
  if (session) return known.contains(*session);
  return !known.empty();
}

}  // namespace tevask::engine
