/*
 * Turns the outcome of something the agent asked for into a read entry and starts the step that
 * will look at it. feed_action_result either closes the activity or stores the outcome on it and
 * passes the text to continue_with_observation, which records it and spawns the next step.
 */
#include "engine/agent/observations.hpp"

#include <utility>

#include "agent/paths.hpp"
#include "app/state.hpp"
#include "base/json_writer.hpp"
#include "engine/agent/step.hpp"
#include "secrets/redact.hpp"

namespace tevask::engine {

using activities::Activity;
using activities::ActivityStatus;

void continue_with_observation(AppState& app, const std::string& id, std::string_view label,
                               const Result<std::string>& result) {
  std::string text = result ? *result : "Error: " + result.error();
  auto cancel = app.activities->activity_cancel_flag(id);
  auto updated = app.activities->try_update_activity(id, [&](Activity& a) -> Result<Activity> {
    // Checked inside the update, so a cancel that came while the result was being made drops it;
    // the refused update then also keeps the next step from starting.
    if ((a.status != ActivityStatus::Interpreting && a.status != ActivityStatus::Running) ||
        cancel->load())
      return fail("stop");
    a.reads.push_back({.label = std::string(label),
                       .allowed = result.has_value(),
                       .observation = secrets::redact_secrets(agent::truncate_chars(text, 12000))});
    // finish_task reads this flag: after a failed observation the task ends as Failed unless a
    // later one succeeds and clears it.
    a.agent.needs_check = !result.has_value();
    a.status = ActivityStatus::Interpreting;
    a.title = "Evaluando el resultado";
    return a;
  });
  if (updated && updated->origin.is_ai())
    spawn_agent_step(app.shared_from_this(), id, updated->origin.provider, updated->origin.model,
                     std::chrono::milliseconds(0));
}

void feed_action_result(AppState& app, const std::string& id, ActionOutcome outcome) {
  using T = activities::Action::Type;
  auto copy = app.activities->get_activity(id);
  bool feed = copy && copy->origin.is_ai();
  if (feed) {
    const auto& t = copy->agent;
    // Each of these marks a task already under way; an AI activity with none of them closes with
    // its action.
    feed = t.continue_native || !t.plan.empty() || !copy->runs.empty() || !copy->reads.empty();
  }
  feed = feed && app.settings->snapshot().ai_read_access != settings::AiReadAccess::Never;
  feed = feed && (!copy->action || copy->action->type == T::LargeFiles ||
                  copy->action->type == T::GitStatus || copy->action->type == T::ListScripts);
  feed = feed && outcome.status != ActivityStatus::Cancelled &&
         !app.activities->activity_cancel_flag(id)->load();
  if (!feed) {
    close_with_action_outcome(app, id, std::move(outcome));
    return;
  }
  // Built before the update below, which moves outcome.result away. An outcome with neither error
  // nor result becomes the text "null" and counts as allowed.
  Result<std::string> observation =
      outcome.error ? Result<std::string>(fail(outcome.error->message))
                    : Result<std::string>(outcome.result ? json::to_text(*outcome.result)
                                                         : std::string("null"));
  (void)app.activities->update_activity(id, [&](Activity& a) {
    a.progress.reset();
    a.result = std::move(outcome.result);
    for (auto& d : outcome.details) a.details.push_back(std::move(d));
  });
  continue_with_observation(app, id, copy->title, observation);
}

}  // namespace tevask::engine
