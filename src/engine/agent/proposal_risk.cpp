/*
 * Judges a proposed command by its text together with the state of its folder and shell, and
 * separately finds out whether a task has taken in material from outside. The second question is
 * answered by a search over the task's reads and runs and then, while the memory option is on,
 * over the earlier tasks it remembers, each searched the same way.
 */
#include "engine/agent/proposal_risk.hpp"

#include "actions/git.hpp"
#include "agent/tool.hpp"
#include "app/state.hpp"
#include "engine/agent/prompts.hpp"
#include "engine/runs/shell_state.hpp"

namespace tevask::engine {
namespace {

// Whether a session the proposal may be typed into holds a changed shell: its own session
// when it has run before, else any live one (the run picks one only when it starts).
bool session_changed(AppState& app, const activities::Activity& activity) {
  return shell_changed(activity.session ? &*activity.session : nullptr, [&](const std::string& id) {
    return app.sessions->get_session(id).has_value();
  });
}

// A read's label is looked up as a tool name; a label that names no tool is passed over. Runs are
// judged again from their command text alone, without folder context.
bool own_taint(const activities::Activity& a) {
  for (const auto& r : a.reads)
    if (const auto* tool = agent::find_tool(r.label); tool && tool->reaches_outside) return true;
  for (const auto& run : a.runs)
    if (policy::assess_command(run.command).network) return true;
  return false;
}

// Depths 0 to 3 look at up to four earlier tasks each; at depth 4 only the task's own reads and
// runs count.
bool taught(AppState& app, const activities::Activity& a, bool memory, int depth) {
  if (own_taint(a)) return true;
  if (!memory || !a.session || depth >= 4) return false;
  std::vector<activities::Activity> earlier;
  // Matches are copied out first because the recursion scans the store again, which must not
  // happen inside this scan.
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
  context.shell_changed = session_changed(app, activity);
  return policy::assess_command(command, context);
}

}  // namespace tevask::engine
