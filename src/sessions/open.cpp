/*
 * Finds or opens the terminal a command runs in, and passes input on to it. session_for_target
 * returns an idle open session or falls through to open_session_terminal, which registers the
 * session, starts the shell and takes the registration back if that fails. The registry and the
 * terminal pool are separate and joined by the session id, so a session may exist for a moment
 * without a terminal; the choosing code therefore checks both.
 */
#include "sessions/open.hpp"

#include "app/state.hpp"
#include "base/ids.hpp"
#include "platform/folders.hpp"
#include "platform/shells.hpp"
#include "sessions/folders.hpp"

namespace tevask::sessions {
namespace {

constexpr std::size_t kInputLines = 200;

// The state owns the terminals and they hold this callback, so it keeps a weak pointer to avoid a
// cycle. The locked pointer keeps the state alive during the call; events that come after the
// state is gone are dropped.
term::TerminalListener engine_listener(const std::shared_ptr<AppState>& state, std::string id) {
  return [weak = std::weak_ptr<AppState>(state), id = std::move(id)](term::TerminalEvent event) {
    auto s = weak.lock();
    if (!s) return;
    if (auto listener = s->listener()) listener->on_terminal_event(s, id, std::move(event));
  };
}

}  // namespace

Result<Session> open_session_terminal(const std::shared_ptr<AppState>& state,
                                      const std::string& folder, const std::string& cwd,
                                      std::optional<std::uint32_t> number,
                                      std::optional<std::string> screen,
                                      std::optional<std::string> id,
                                      std::optional<std::string> name,
                                      const term::Terminals::Spare& spare) {
  // The path returned by the check is the one registered and opened, not `cwd` as given.
  auto checked = platform::check_folder(cwd);
  if (!checked) return fail(std::move(checked.error()));
  // Checked before the session is registered, so a terminal that waits for room shows nowhere.
  if (spare && !state->terminals->has_room(spare))
    return fail("No hay sitio para otra terminal sin cerrar una de esta carpeta.");
  // An id given by the caller is kept; a new one is drawn otherwise.
  if (!id) {
    auto drawn = uuid_v4();
    if (!drawn) return fail(std::move(drawn.error()));
    id = std::move(*drawn);
  }
  std::string session_id = std::move(*id);
  (void)state->sessions->register_opening(folder, *checked, number, session_id, std::move(name));

  // Noted before the shell starts, since it can exit while `open` is still at work and on_exited
  // then asks `restores` about this id.
  state->restores.note_opened(session_id);
  auto launch = platform::default_shell();
  auto opened = state->terminals->open(session_id, *checked, engine_listener(state, session_id),
                                       std::move(screen), launch, spare);
  // Without this removal the registry would keep a session that has no terminal.
  if (!opened) {
    (void)state->sessions->remove_session(session_id);
    return fail(std::move(opened.error()));
  }
  auto session =
      state->sessions->update_session(session_id, [&](Session& s) { s.shell = *opened; });
  // The exit event arrives on the terminal's own threads and may already have removed the session,
  // in which case there is nothing left to update.
  if (!session) return fail("La terminal se cerró al abrirse.");
  return *session;
}

Result<Session> session_for_target(const std::shared_ptr<AppState>& state,
                                   const std::string& folder, const Target& target) {
  auto& sessions = *state->sessions;
  switch (target.kind) {
    case Target::Kind::Session: {
      auto s = sessions.get_session(target.id);
      // The id has to belong to this folder and still have a terminal in the pool; a busy one is
      // refused with its own message.
      if (!s || !platform::same_folder(s->folder, folder) || !state->terminals->contains(s->id))
        return fail("Esa terminal ya no está abierta.");
      if (s->busy) return fail("Esa terminal está ocupada.");
      return *s;
    }
    case Target::Kind::New: {
      auto resolved = resolve_folder(state->settings->snapshot(), folder);
      if (!resolved) return fail(std::move(resolved.error()));
      // Starts in the folder's own directory, without looking at where other terminals are.
      return open_session_terminal(state, folder, resolved->dir, std::nullopt, std::nullopt,
                                   std::nullopt, std::nullopt);
    }
    case Target::Kind::Auto:
      break;
  }
  auto open = sessions.folder_sessions(folder);
  // Sessions without a terminal in the pool, such as one still being opened, cannot take a
  // command.
  std::erase_if(open, [&](const Session& s) { return !state->terminals->contains(s.id); });
  for (const auto& s : open)
    if (!s.busy) return s;

  // Reached when no open terminal is idle. The new one starts where the first open one is, or else
  // in the directory on_evicted remembered for the folder.
  std::optional<std::string> candidate;
  if (!open.empty() && open.front().cwd)
    candidate = open.front().cwd;
  else
    candidate = sessions.take_last_cwd(folder);
  std::string cwd;
  // A directory deleted in the meantime gives way to the folder's own.
  if (auto dir = existing_dir(candidate)) {
    cwd = *dir;
  } else {
    auto resolved = resolve_folder(state->settings->snapshot(), folder);
    if (!resolved) return fail(std::move(resolved.error()));
    cwd = resolved->dir;
  }
  return open_session_terminal(state, folder, cwd, std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt);
}

std::optional<std::string> dir_or_folder_dir(const std::optional<std::string>& dir, AppState& state,
                                             std::string_view folder) {
  // Passed on unchecked; on_exited runs existing_dir on it first.
  if (dir) return dir;
  auto resolved = resolve_folder(state.settings->snapshot(), folder);
  if (!resolved) return std::nullopt;
  return resolved->dir;
}

Result<void> write_to_session_terminal(term::Terminals& pool, std::string_view id,
                                       std::string_view bytes) {
  auto terminal = pool.get(id);
  if (!terminal) return fail(std::move(terminal.error()));
  return (*terminal)->write(bytes);
}

std::optional<activities::Activity> append_session_input(activities::ActivityStore& store,
                                                         std::string_view activity_id,
                                                         const std::string& line) {
  return store.update_activity(activity_id, [&](activities::Activity& a) {
    // An activity without runs has nowhere to keep the line and is left unchanged.
    if (a.runs.empty()) return;
    auto& inputs = a.runs.back().inputs;
    inputs.push_back(line);
    // The oldest lines go first: with 201 entries one is erased from the front. The test also
    // keeps the unsigned subtraction from wrapping.
    if (inputs.size() > kInputLines)
      inputs.erase(inputs.begin(),
                   inputs.begin() + static_cast<std::ptrdiff_t>(inputs.size() - kInputLines));
  });
}

}  // namespace tevask::sessions
