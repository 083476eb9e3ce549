/*
 * Passes the page's AI requests and its handling of activities on to the engine, and turns what
 * comes back into JSON. register_requests ties command names to handlers and picks the pool; a
 * handler then makes one engine call on the shared state. Engine results go through an `answer`
 * overload, which passes the error on or builds the reply, while dismissing and clearing answer
 * null directly.
 */
#include "commands/requests.hpp"

#include "app/state.hpp"
#include "engine/requests/lifecycle.hpp"
#include "engine/requests/submit.hpp"

namespace tevask::commands {
namespace {

using Pool = Dispatcher::Pool;

// Overload resolution picks this or the void form from the engine function's return type, so a
// handler need not say which reply it gives.
Result<Json> answer(Result<activities::Activity> activity) {
  if (!activity) return fail(std::move(activity.error()));
  return activities::activity_response(std::move(*activity));
}

// JSON null is a success with nothing to tell, distinct from a failed Result.
Result<Json> answer(Result<void> done) {
  if (!done) return fail(std::move(done.error()));
  return Json(nullptr);
}

// The request is filled by position. Several fields are strings, so a swapped folder and prompt
// would still compile.
Result<Json> submit_prompt(CommandContext& c, std::string folder, std::string prompt,
                           ai::Provider provider, std::string model,
                           std::optional<engine::AttachRef> attach,
                           std::optional<std::string> terminal) {
  return answer(
      engine::submit_prompt(c.state, {std::move(folder), std::move(prompt), provider,
                                      std::move(model), std::move(attach), std::move(terminal)}));
}

// Provider and model come with the call, as in retry_activity, so the page must send them again.
Result<Json> answer_clarification(CommandContext& c, std::string id, std::string text,
                                  ai::Provider provider, std::string model) {
  return answer(engine::answer_clarification(c.state, id, text, provider, model));
}

Result<Json> retry_activity(CommandContext& c, std::string id, ai::Provider provider,
                            std::string model) {
  return answer(engine::retry_activity(c.state, id, provider, model));
}

Result<Json> decline_activity(CommandContext& c, std::string id) {
  return answer(engine::decline_activity_run(*c.state, id));
}

Result<Json> cancel_activity(CommandContext& c, std::string id) {
  return answer(engine::cancel_activity_run(*c.state, id));
}

// Has no error to pass on: the page gets null, as from clear_folder.
Result<Json> dismiss_activity(CommandContext& c, std::string id) {
  engine::dismiss_activity_run(*c.state, id);
  return Json(nullptr);
}

Result<Json> rename_activity(CommandContext& c, std::string id, std::string title) {
  return answer(engine::rename_activity(*c.state, id, title));
}

Result<Json> clear_folder(CommandContext& c, std::string folder) {
  engine::clear_folder(*c.state, folder);
  return Json(nullptr);
}

}  // namespace

void register_requests(Dispatcher& d) {
  // The AI work starts as its own task; these return without waiting for it.
  d.add("submit_prompt", Pool::Task,
        {"folder", "prompt", "provider", "model", "attach", "terminal"}, submit_prompt);
  // Names follow the order of the handler's parameters after the context, not their spelling:
  // "answer" fills `text`.
  d.add("answer_clarification", Pool::Task, {"id", "answer", "provider", "model"},
        answer_clarification);
  d.add("retry_activity", Pool::Task, {"id", "provider", "model"}, retry_activity);
  d.add("decline_activity", Pool::Task, {"id"}, decline_activity);
  d.add("rename_activity", Pool::Task, {"id", "title"}, rename_activity);
  // These may write to a pseudo-terminal and kill a shell.
  d.add("cancel_activity", Pool::Blocking, {"id"}, cancel_activity);
  d.add("dismiss_activity", Pool::Blocking, {"id"}, dismiss_activity);
  d.add("clear_folder", Pool::Blocking, {"folder"}, clear_folder);
}

}  // namespace tevask::commands
