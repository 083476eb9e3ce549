/*
 * Lets the page open, restore, move, use, name and close session terminals, and type into them,
 * through calls to the sessions module. A handler makes one such call on the shared state and
 * converts the outcome: a session becomes its JSON, a call with nothing to return becomes null,
 * and an error is passed on. Commands that wait for a shell are registered for the blocking pool,
 * the quick ones as tasks.
 */
#include "commands/sessions.hpp"

#include "app/state.hpp"
#include "sessions/control.hpp"
#include "sessions/saved.hpp"

namespace tevask::commands {
namespace {

using Pool = Dispatcher::Pool;

Result<Json> answer(Result<void> done) {
  if (!done) return fail(std::move(done.error()));
  return Json(nullptr);
}

// The session is only read here, so it is not moved; the error is, since `session` ends with this
// call.
Result<Json> answer(Result<sessions::Session> session) {
  if (!session) return fail(std::move(session.error()));
  return sessions::to_json(*session);
}

Result<Json> cd_terminal(CommandContext& ctx, std::string id, std::string dir) {
  return answer(sessions::cd_session(*ctx.state, id, dir));
}

// Either the whole list or the error is answered: when the call fails, no partly restored sessions
// are reported.
Result<Json> restore_sessions(CommandContext& ctx, std::string folder) {
  auto saved = sessions::restore_sessions(ctx.state, folder);
  if (!saved) return fail(std::move(saved.error()));
  // Starts as an explicit array so that an empty result is answered as [] and not as null.
  Json out = Json::array();
  for (const auto& s : *saved) out.push_back(sessions::to_json(s));
  return out;
}

Result<Json> resume_terminal(CommandContext& ctx, std::string folder, std::string id) {
  return answer(sessions::resume_terminal(ctx.state, folder, id));
}

// An absent `cwd` is passed on as absent; the choice of a starting directory is left to the
// sessions module.
Result<Json> open_session(CommandContext& ctx, std::string folder, std::optional<std::string> cwd) {
  return answer(sessions::open_session(ctx.state, folder, cwd));
}

Result<Json> use_session(CommandContext& ctx, std::string id) {
  return answer(sessions::use_session(*ctx.state, id));
}

// Answers null without an error path, unlike the other handlers here.
Result<Json> close_session(CommandContext& ctx, std::string id) {
  sessions::close_session(*ctx.state, id);
  return Json(nullptr);
}

Result<Json> return_to_folder(CommandContext& ctx, std::string id) {
  return answer(sessions::return_to_folder(*ctx.state, id));
}

Result<Json> rename_terminal(CommandContext& ctx, std::string id, std::string name) {
  return answer(sessions::rename_session(*ctx.state, id, name));
}

// `secret` must travel with the text to send_line; nothing is done about it at this level.
Result<Json> send_to_session(CommandContext& ctx, std::string id, std::string text, bool secret) {
  return answer(sessions::send_line(*ctx.state, id, text, secret));
}

// Answers with the updated activity, not a session, so neither `answer` overload fits.
Result<Json> set_interactive(CommandContext& ctx, std::string id, bool on) {
  auto updated = sessions::set_interactive(*ctx.state, id, on);
  if (!updated) return fail(std::move(updated.error()));
  return activities::activity_response(std::move(*updated));
}

}  // namespace

void register_sessions(Dispatcher& d) {
  // Opening, reopening, moving and closing terminals wait for their shells.
  d.add("cd_terminal", Pool::Blocking, {"id", "dir"}, cd_terminal);
  d.add("restore_sessions", Pool::Blocking, {"folder"}, restore_sessions);
  d.add("resume_terminal", Pool::Blocking, {"folder", "id"}, resume_terminal);
  d.add("open_session", Pool::Blocking, {"folder", "cwd"}, open_session);
  d.add("use_session", Pool::Task, {"id"}, use_session);
  d.add("close_session", Pool::Blocking, {"id"}, close_session);
  d.add("return_to_folder", Pool::Blocking, {"id"}, return_to_folder);
  d.add("rename_terminal", Pool::Task, {"id", "name"}, rename_terminal);
  d.add("send_to_session", Pool::Task, {"id", "text", "secret"}, send_to_session);
  // Saves the settings.
  d.add("set_interactive", Pool::Blocking, {"id", "on"}, set_interactive);
}

}  // namespace tevask::commands
