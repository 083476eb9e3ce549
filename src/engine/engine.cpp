/*
 * Takes each terminal event to the run records first and to the session handling only if the
 * records did not claim it, then starts the agent step the records may ask for. Launching a
 * command creates an activity through the same state and turns its outcome into a plain success or
 * error. The start methods hand their work to spawn functions. The sessions-only variant skips the
 * run records and refuses launches.
 */
#include "engine/engine.hpp"

#include "engine/agent/explain.hpp"
#include "engine/agent/observations.hpp"
#include "engine/agent/step.hpp"
#include "engine/requests/starting.hpp"
#include "engine/runs/action_runner.hpp"

namespace tevask::engine {

using activities::Action;
using activities::ActivityStatus;

void Engine::on_terminal_event(const std::shared_ptr<AppState>& state,
                               const std::string& session_id, term::TerminalEvent event) {
  // The event is passed on without a move because the session handler below may still need it.
  auto recorded = record_run_event(state, runs_, session_id, event);
  if (!recorded.handled) sessions::handle_session_event(state, session_id, event);
  // Tested apart from `handled`, since one answers who owns the event and the other whether the
  // task goes on. The call is virtual, so an override sees this step too.
  if (recorded.next)
    start_agent_step(state, recorded.next->activity_id, recorded.next->provider,
                     recorded.next->model, kNextStepDelay);
}

Result<void> Engine::launch_command(const std::shared_ptr<AppState>& state,
                                    const std::string& folder, const std::string& command,
                                    const sessions::Target& target) {
  // Failure can come in two forms: no activity at all, or an activity handed back already Failed
  // with its error. Both become an error result for the caller.
  auto started = launch_action(state, folder, Action::exec(command, ""), {}, target, std::nullopt);
  if (!started) return fail(std::move(started.error()));
  if (started->status == ActivityStatus::Failed && started->error)
    return fail(started->error->message);
  return {};
}

void Engine::start_catalog_action(const std::shared_ptr<AppState>& state,
                                  const std::string& activity_id, const Action& action) {
  // A terminal has no work here: its starter opened it.
  if (action.type == Action::Type::Terminal) return;
  // The callback receives the action's outcome, so nothing is waited for here.
  spawn_catalog_action(state, activity_id, action, feed_action_result);
}

void Engine::start_agent_step(const std::shared_ptr<AppState>& state,
                              const std::string& activity_id, ai::Provider provider,
                              const std::string& model, std::chrono::milliseconds delay) {
  spawn_agent_step(state, activity_id, provider, model, delay);
}

void Engine::start_explanation(const std::shared_ptr<AppState>& state,
                               const std::string& activity_id, const std::string& explain,
                               ai::Provider provider, const std::string& model) {
  spawn_explain_failure(state, activity_id, explain, provider, model);
}

void SessionsOnlyEngine::on_terminal_event(const std::shared_ptr<AppState>& state,
                                           const std::string& session_id,
                                           term::TerminalEvent event) {
  sessions::handle_session_event(state, session_id, event);
}

// Leaves its arguments unnamed because it fails without looking at them or changing any state.
Result<void> SessionsOnlyEngine::launch_command(const std::shared_ptr<AppState>&,
                                                const std::string&, const std::string&,
                                                const sessions::Target&) {
  return fail("No se pueden lanzar órdenes todavía.");
}

}  // namespace tevask::engine
