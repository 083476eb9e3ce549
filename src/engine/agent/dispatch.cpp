/*
 * Sorts a proposed action into one of two outcomes: started now, or held on its activity until the
 * user confirms. Built-in actions start directly; commands and package scripts are first weighed
 * by origin, risk verdict, autonomy setting and what the task has read. The choice is made on a
 * copy of the activity, and update_if_unchanged writes it back only if the live activity still has
 * that status and no cancel. The replaceable command starter is shared between threads and guarded
 * by its mutex.
 */
#include "engine/agent/dispatch.hpp"

#include <mutex>
#include <utility>

#include "agent/tool.hpp"
#include "app/state.hpp"
#include "engine/agent/outcomes.hpp"
#include "engine/agent/proposal_risk.hpp"
#include "engine/agent/step.hpp"
#include "engine/runs/typing.hpp"
#include "platform/folders.hpp"
#include "policy/risk.hpp"
#include "policy/script_risk.hpp"

namespace tevask::engine {
namespace {

using activities::Action;
using activities::Activity;
using activities::ActivityStatus;

// One update, applied only while the activity is as the decision saw it.
template <class F>
bool update_if_unchanged(AppState& app, const Activity& seen, F&& change) {
  // Both checks run inside the update, on the live record: after a cancel or a status change since
  // the copy, the update fails and change is not called.
  auto cancel = app.activities->activity_cancel_flag(seen.id);
  auto r = app.activities->try_update_activity(seen.id, [&](Activity& a) -> Result<void> {
    if (a.status != seen.status || cancel->load()) return fail("stop");
    change(a);
    return {};
  });
  return r.has_value();
}

// A package script whose name or body is risky.
void mark_script(Activity& a) {
  a.delicate = true;
  if (!a.delicate_reason) a.delicate_reason = "el script del proyecto hace algo delicado";
}

std::mutex starter_mutex;
TypedCommandStarter typed_starter;

void start(AppState& app, const std::string& id, const Action& action) {
#ifdef TEVASK_TEST_HOOKS
  if (action.typed()) {
    TypedCommandStarter seam;
    {
      // The starter is copied under the lock and called after its release, so a starter that sets
      // another one does not deadlock.
      std::lock_guard lock(starter_mutex);
      seam = typed_starter;
    }
    if (seam) {
      seam(app, id, action);
      return;
    }
  }
#endif
  run_activity_command(app.shared_from_this(), id, action);
}

}  // namespace

void set_typed_command_starter(TypedCommandStarter starter) {
  std::lock_guard lock(starter_mutex);
  typed_starter = std::move(starter);
}

// The reads are weighed before auto_run and the autonomy level, so neither can waive them: an
// activity with auto_run set and one refused read still asks. After that auto_run skips the
// question, and risk decides at the Delicate level alone.
bool needs_confirmation(const settings::Settings& settings, const Activity& activity, bool risk) {
  for (const auto& r : activity.reads) {
    if (!r.allowed) return true;
    // What came from outside the machine may have been written to steer the task.
    if (const auto* tool = agent::find_tool(r.label); tool && tool->reaches_outside) return true;
  }
  if (activity.auto_run) return false;
  switch (settings.ai_autonomy) {
    case settings::AiAutonomy::Ask:
      return true;
    case settings::AiAutonomy::Delicate:
      return risk;
    case settings::AiAutonomy::Auto:
      return false;
  }
  // Reached only by a value outside the enum, which is treated like Ask.
  return true;
}

bool proposal_needs_confirmation(std::string_view command, const Action& action,
                                 const settings::Settings& settings, const Activity& activity) {
  return proposal_needs_confirmation(policy::is_delicate_command(command), action, settings,
                                     activity);
}

// A saved command marked confirm asks whenever the AI chose it, even with autonomy at Auto. An
// activity of any other origin does not ask here. The activity's own delicate mark adds to the
// verdict, so a plain command on a marked activity still counts as a risk.
bool proposal_needs_confirmation(bool risky, const Action& action,
                                 const settings::Settings& settings, const Activity& activity) {
  const bool risk = activity.delicate || risky;
  if (action.type == Action::Type::RunCommand) {
    for (const auto& saved : settings.commands)
      if (saved.id == action.id && saved.confirm) return activity.origin.is_ai();
  }
  if (!activity.origin.is_ai()) return false;
  return needs_confirmation(settings, activity, risk);
}

void dispatch_proposal(AppState& app, const std::string& id, const Action& action,
                       const policy::RiskVerdict* known) {
  using T = Action::Type;
  switch (action.type) {
    case T::LargeFiles:
    case T::GitStatus:
    case T::ListScripts:
    case T::Terminal:
      start(app, id, action);
      return;
    case T::Exec:
    case T::RunCommand: {
      auto copy = app.activities->get_activity(id);
      if (!copy) {
        start(app, id, action);
        return;
      }
      auto settings = app.settings->snapshot();
      const policy::RiskVerdict risk = known ? *known : assess_proposal(app, *copy, action.command);
      // Text from outside the machine may have been written to steer what runs next.
      const bool taught = copy->origin.is_ai() && taught_from_outside(app, *copy);
      // Outside text overrides the settings: with autonomy at Auto and a plain command, taught
      // alone is enough to hold it.
      if (!taught && !proposal_needs_confirmation(risk.delicate, action, settings, *copy)) {
        start(app, id, action);
        return;
      }
      (void)update_if_unchanged(app, *copy, [&](Activity& a) {
        if (risk.delicate) {
          a.delicate = true;
          // A reason recorded earlier is kept here, while the branch for outside text replaces it.
          if (!a.delicate_reason) a.delicate_reason = risk.reason;
        } else if (taught) {
          // A plain line held for what the task read: the confirmation must say why.
          a.delicate = true;
          a.delicate_reason =
              "esta tarea, o una anterior que recuerda, leyó texto de fuera del equipo que "
              "podría haber dictado esta orden";
        }
        a.status = ActivityStatus::AwaitingConfirmation;
      });
      return;
    }
    case T::RunScript: {
      auto copy = app.activities->get_activity(id);
      if (!copy) return;
      auto settings = app.settings->snapshot();
      const std::string dir = copy->working_dir();
      // Resolved before deciding: the verdict is about the body that will run now, not
      // only the name the model chose.
      auto resolved = policy::resolve_script_proposal(dir, action.name, activity_shell(app, *copy));
      // A script that cannot be resolved has no body to judge, so the activity fails instead of
      // waiting for a confirmation.
      if (!resolved) {
        (void)update_if_unchanged(app, *copy, [&](Activity& a) {
          a.status = ActivityStatus::Failed;
          a.finished_at = activities::now_ms();
          a.error = action_failed_error(resolved.error());
        });
        return;
      }
      bool may_run = false;
      if (copy->origin.is_ai()) {
        may_run = !needs_confirmation(settings, *copy, resolved->risky) &&
                  !taught_from_outside(app, *copy);
      } else {
        // A script that did not come from the AI runs unasked only if both its name and its folder
        // match a trusted entry: trusting "build" in one project says nothing about "build" in
        // another.
        for (const auto& t : settings.trusted_scripts)
          if (t.name == action.name && platform::same_folder(t.folder, dir)) may_run = true;
      }
      const bool mark = copy->origin.is_ai() && resolved->risky;
      if (may_run) {
        // The update comes before the start and guards it: if the activity was cancelled or has
        // moved on, the script is not started.
        if (!update_if_unchanged(app, *copy, [&](Activity& a) {
              if (mark) mark_script(a);
              a.confirmation = resolved->preview;
            }))
          return;
        start(app, id, action);
      } else {
        (void)update_if_unchanged(app, *copy, [&](Activity& a) {
          if (mark) mark_script(a);
          a.status = ActivityStatus::AwaitingConfirmation;
          a.confirmation = resolved->preview;
        });
      }
      return;
    }
  }
}

}  // namespace tevask::engine
