#include "sessions/control.hpp"

#include "app/state.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "platform/folders.hpp"
#include "sessions/folders.hpp"
#include "sessions/interactive.hpp"
#include "sessions/open.hpp"
#include "term/terminal.hpp"

namespace tevask::sessions {
namespace {

constexpr std::size_t kNameChars = 40;

// Types `cd` into the session's shell when it is still open and idle; `target` gives the folder
// from the session, or the error that stops the change. Under the restore lock, so no command
// starts in the session between the check and the line.
template <class F>
Result<void> change_folder(AppState& state, const std::string& id, std::string_view busy_error,
                           F&& target) {
  auto restore = state.restores.serialise();
  auto session = state.sessions->get_session(id);
  auto terminal = state.terminals->get(id);
  if (!session || !terminal) return fail(std::string(kNotOpen));
  if (session->busy) return fail(std::string(busy_error));
  Result<std::string> dir = std::forward<F>(target)(*session);
  if (!dir) return fail(std::move(dir.error()));
  auto line = cd_command(session->shell, *dir);
  return (*terminal)->change_folder(*dir, line);
}

}  // namespace

Result<Session> open_session(const std::shared_ptr<AppState>& state, const std::string& folder,
                             const std::optional<std::string>& cwd) {
  auto resolved = resolve_folder(state->settings->snapshot(), folder);
  if (!resolved) return fail(std::move(resolved.error()));
  std::string start = resolved->dir;
  if (cwd) {
    auto checked = platform::check_folder(*cwd);
    if (!checked) return fail(std::move(checked.error()));
    start = *checked;
  }
  auto restore = state->restores.serialise();
  return open_session_terminal(state, resolved->key, start, std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt);
}

Result<void> cd_session(AppState& state, const std::string& id, const std::string& dir) {
  auto folder = platform::check_folder(dir);
  if (!folder) return fail(std::move(folder.error()));
  return change_folder(state, id, "Esa terminal está ocupada: ábrela en una terminal nueva.",
                       [&](const Session&) -> Result<std::string> { return *folder; });
}

Result<void> return_to_folder(AppState& state, const std::string& id) {
  return change_folder(state, id, "Esa terminal está ocupada.",
                       [&](const Session& session) -> Result<std::string> {
                         auto resolved = resolve_folder(state.settings->snapshot(), session.folder);
                         if (!resolved) return fail(std::move(resolved.error()));
                         return resolved->dir;
                       });
}

Result<Session> rename_session(AppState& state, const std::string& id, const std::string& name) {
  auto trimmed = text::trim(name);
  if (text::char_count(trimmed) > kNameChars ||
      trimmed.find_first_of("\r\n") != std::string_view::npos)
    return fail("El nombre debe ser una línea de 40 caracteres como mucho.");
  std::optional<std::string> value;
  if (!trimmed.empty()) value = std::string(trimmed);
  auto session = state.sessions->update_session(id, [&](Session& s) { s.name = value; });
  if (!session) return fail(std::string(kNotOpen));
  return *session;
}

Result<void> use_session(AppState& state, const std::string& id) {
  if (!state.sessions->get_session(id) || !state.terminals->contains(id))
    return fail(std::string(kNotOpen));
  state.sessions->touch_session(id);
  return {};
}

void close_session(AppState& state, const std::string& id) {
  finish_runs_on_close(state, id);
  state.terminals->close(id);
}

Result<void> send_line(AppState& state, const std::string& activity_id, const std::string& text,
                       bool secret) {
  auto activity = state.activities->get_activity(activity_id);
  if (!activity) return fail("Ese bloque ya no existe.");
  if (activity->runs.empty() || !activity->runs.back().running)
    return fail("Ese bloque ya no tiene nada en marcha.");
  const auto& run = activity->runs.back();
  if (run.interactive && run.interactive->kind == activities::InteractiveKind::Screen)
    return fail("Es un programa a pantalla completa: escribe en su terminal.");
  if (!activity->session) return fail("La terminal de ese bloque ya está cerrada.");
  auto busy = state.sessions->session_busy_activity(*activity->session);
  if (!busy || *busy != activity_id)
    return fail("La terminal de ese bloque ya está con otra cosa.");
  if (text.find_first_of("\r\n") != std::string::npos) return fail("Envía una línea cada vez.");
  if (auto typed = term::check_typed_text(text); !typed) return fail(std::move(typed.error()));
  if (auto w = write_to_session_terminal(*state.terminals, *activity->session, text + "\r"); !w)
    return fail(std::move(w.error()));
  if (!secret && !text::trim(text).empty())
    (void)append_session_input(*state.activities, activity_id, text);
  return {};
}

Result<activities::Activity> set_interactive(AppState& state, const std::string& activity_id,
                                             bool on) {
  auto activity = state.activities->get_activity(activity_id);
  std::string command =
      activity && !activity->runs.empty() ? activity->runs.back().command : std::string();
  if (auto parsed = interactive::parse_program(command)) {
    const auto& name = parsed->program;
    bool recognised = interactive::builtin_interactive(command).has_value();
    (void)state.settings->update([&](settings::Settings& s) {
      std::erase(s.interactive_programs, name);
      std::erase(s.plain_programs, name);
      if (on)
        s.interactive_programs.push_back(name);
      else if (recognised)
        s.plain_programs.push_back(name);
    });
    state.settings->save();
  }
  auto updated = state.activities->update_activity(activity_id, [&](activities::Activity& a) {
    if (a.runs.empty() || !a.runs.back().running) return;
    auto& last = a.runs.back();
    if (!on)
      last.interactive.reset();
    else if (!last.interactive)
      last.interactive = activities::Interactive{
          activities::InteractiveKind::Shell,
          std::string(text::first_chars(interactive::first_line(last.command), 60))};
  });
  if (!updated) return fail("Ese bloque ya no existe.");
  return std::move(*updated);
}

}  // namespace tevask::sessions
