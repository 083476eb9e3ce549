/*
 * Starts actions, runs them again and confirms waiting activities by calling the engine with the
 * shared state. Optional arguments get their defaults here where the engine wants a plain value.
 * Starting answers with the new activity, the other two only with null or an error.
 */
#include "commands/starting.hpp"

#include <map>
#include <optional>
#include <string>

#include "activities/events.hpp"
#include "app/state.hpp"
#include "engine/requests/starting.hpp"

namespace tevask::commands {
namespace {

using activities::Action;
using Pool = Dispatcher::Pool;

Result<Json> start_action(CommandContext& c, std::string folder, Action action,
                          std::optional<std::map<std::string, std::string>> values,
                          std::optional<sessions::Target> target,
                          std::optional<std::string> expected_cwd) {
  // Absent values become an empty set and an absent target becomes the automatic one.
  // `expected_cwd` stays optional, so the engine can tell "not given" from a path.
  auto started = engine::launch_action(
      c.state, folder, std::move(action), values.value_or(policy::TemplateValues{}),
      target.value_or(sessions::Target::automatic()), expected_cwd);
  if (!started) return fail(std::move(started.error()));
  return activities::activity_response(std::move(*started));
}

// Success carries no activity, so the reply says only that the call was accepted.
Result<Json> rerun_activity(CommandContext& c, std::string id, Action action) {
  auto done = engine::rerun_activity(c.state, id, action);
  if (!done) return fail(std::move(done.error()));
  return Json(nullptr);
}

Result<Json> confirm_activity(CommandContext& c, std::string id, std::optional<std::string> command,
                              std::optional<bool> trust) {
  // An absent `trust` counts as false: trust is passed on only when the page explicitly sends
  // true.
  auto done = engine::confirm_activity(c.state, id, command, trust.value_or(false));
  if (!done) return fail(std::move(done.error()));
  return Json(nullptr);
}

}  // namespace

void register_starting(Dispatcher& d) {
  d.add("start_action", Pool::Blocking, {"folder", "action", "values", "target", "expectedCwd"},
        start_action);
  d.add("rerun_activity", Pool::Task, {"id", "action"}, rerun_activity);
  d.add("confirm_activity", Pool::Blocking, {"id", "command", "trust"}, confirm_activity);
}

}  // namespace tevask::commands
