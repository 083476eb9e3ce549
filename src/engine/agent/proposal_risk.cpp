#include "engine/agent/proposal_risk.hpp"

#include <mutex>
#include <unordered_set>

#include "actions/git.hpp"
#include "agent/tool.hpp"
#include "app/state.hpp"
#include "engine/agent/prompts.hpp"

namespace tevask::engine {
namespace {

std::mutex changed_mutex;
std::unordered_set<std::string> changed_sessions;

// Whether a session the proposal may be typed into holds a changed shell: its own session
// when it has run before, else any live one (the run picks one only when it starts).
bool shell_changed(AppState& app, const activities::Activity& activity) {
  std::lock_guard lock(changed_mutex);
  for (auto it = changed_sessions.begin(); it != changed_sessions.end();) {
    if (!app.sessions->get_session(*it))
      it = changed_sessions.erase(it);  // that shell is gone
    else
      ++it;
  }
  if (activity.session) return changed_sessions.contains(*activity.session);
  return !changed_sessions.empty();
}

bool own_taint(const activities::Activity& a) {
  for (const auto& r : a.reads)
    if (const auto* tool = agent::find_tool(r.label); tool && tool->reaches_outside) return true;
  for (const auto& run : a.runs)
    if (policy::assess_command(run.command).network) return true;
  return false;
}

bool taught(AppState& app, const activities::Activity& a, bool memory, int depth) {
  if (own_taint(a)) return true;
  if (!memory || !a.session || depth >= 4) return false;
  std::vector<activities::Activity> earlier;
  app.activities->scan_activities([&](const activities::Activity& e) {
    if (is_memory_of(a, e)) earlier.push_back(e);
    return earlier.size() < 4;
  });
  for (const auto& e : earlier)
    if (taught(app, e, memory, depth + 1)) return true;
  return false;
}

}  // namespace

bool taught_from_outside(AppState& app, const activities::Activity& activity) {
  return taught(app, activity, app.settings->snapshot().agent.memory, 0);
}

policy::RiskVerdict assess_proposal(AppState& app, const activities::Activity& activity,
                                    std::string_view command) {
  policy::RiskContext context;
  context.folder = activity.working_dir();
  context.tracked_unmodified = [](const std::filesystem::path& p) {
    return actions::tracked_unmodified(p);
  };
  context.shell_changed = shell_changed(app, activity);
  return policy::assess_command(command, context);
}

void note_typed_line(const std::string& session, std::string_view line) {
  if (!policy::changes_shell_state(line)) return;
  std::lock_guard lock(changed_mutex);
  changed_sessions.insert(session);
}

}  // namespace tevask::engine
