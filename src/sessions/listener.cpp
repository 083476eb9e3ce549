/*
 * Carries terminal events over to the session registry and, when a terminal closes, to the
 * activity it was running. handle_session_event picks the step by event type. An eviction is
 * expected before the exit of the same terminal: it saves the session while that is still
 * registered and leaves a note in `restores`, which the exit takes back so that no replacement is
 * opened. finish_runs_on_close does the removal and settles the run and its activity.
 */
#include "sessions/listener.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "app/state.hpp"
#include "platform/folders.hpp"
#include "sessions/folders.hpp"
#include "sessions/open.hpp"
#include "term/terminal.hpp"

namespace tevask::sessions {
namespace {

using activities::Activity;
using activities::ActivityStatus;

constexpr std::string_view kGaveUpScreen =
    "\r\nLa terminal se cerró tres veces nada más abrirse y no se volverá a abrir sola. "
    "Revisa los archivos de inicio de la shell.\r\n";

void on_evicted(AppState& state, const Session& s) {
  if (s.cwd) state.sessions->remember_last_cwd(s.folder, *s.cwd);
  // Noted for workspaces alone, as on_exited reopens nothing for a plain folder.
  if (platform::is_workspace_id(s.folder)) state.restores.note_evicted(s.id);
  state.sessions->upsert_saved_session({s.id, s.folder, s.number, s.name, s.cwd, s.used,
                                        state.terminals->screen(s.id).value_or("")});
  state.restores.forget(s.folder);
}

// True when a replacement terminal is due: the program is not closing, the workspace is still in
// the settings and no session of it is left.
bool workspace_left_empty(AppState& state, const std::string& folder) {
  if (state.closing || !platform::is_workspace_id(folder)) return false;
  auto folders = state.settings->snapshot().folders;
  if (std::find(folders.begin(), folders.end(), folder) == folders.end()) return false;
  return state.sessions->folder_sessions(folder).empty();
}

void on_exited(const std::shared_ptr<AppState>& state, const std::string& id) {
  // Read before finish_runs_on_close removes the session; its folder, number, name and directory
  // are needed below.
  auto session = state->sessions->get_session(id);
  finish_runs_on_close(*state, id);
  // The note is taken and the streak updated ahead of the early return, so neither is skipped when
  // no terminal has to be reopened.
  bool was_evicted = state->restores.take_evicted(id);
  bool streak = session && state->restores.note_short_exit_streak(id, session->folder);
  if (!session || was_evicted || !workspace_left_empty(*state, session->folder)) return;
  if (streak) {
    // Reopening would only loop: the workspace keeps a dormant session that tells why, and
    // opening the workspace again restores it and tries once more.
    state->sessions->upsert_saved_session({session->id, session->folder, session->number,
                                           session->name, session->cwd, session->used,
                                           std::string(kGaveUpScreen)});
    state->restores.forget(session->folder);
    state->sessions->notify_changed();
    std::fprintf(stderr, "tevask: the terminals of %s keep closing as they open; not reopened\n",
                 session->folder.c_str());
    return;
  }
  auto restore = state->restores.serialise();
  // Asked again because another opening may have filled the workspace during the wait for
  // `serialise`.
  if (!workspace_left_empty(*state, session->folder)) return;
  // Starts where the closed terminal last was if that directory still exists, else in the
  // workspace's own; with neither, nothing is opened.
  auto dir = dir_or_folder_dir(existing_dir(session->cwd), *state, session->folder);
  if (dir)
    (void)open_session_terminal(state, session->folder, *dir, std::nullopt, std::nullopt,
                                std::nullopt, std::nullopt);
}

}  // namespace

void handle_session_event(const std::shared_ptr<AppState>& state, const std::string& session_id,
                          const term::TerminalEvent& event) {
  auto& sessions = *state->sessions;
  if (std::holds_alternative<term::event::Ready>(event)) {
    (void)sessions.update_session(session_id, [](Session& s) { s.tracked = true; });
  } else if (const auto* cwd = std::get_if<term::event::Cwd>(&event)) {
    (void)sessions.update_session(session_id, [&](Session& s) { s.cwd = cwd->cwd; });
  } else if (std::holds_alternative<term::event::Evicted>(event)) {
    if (auto s = sessions.get_session(session_id)) on_evicted(*state, *s);
  } else if (std::holds_alternative<term::event::Exited>(event)) {
    on_exited(state, session_id);
  }
}

void finish_runs_on_close(AppState& state, const std::string& session_id) {
  // Removal comes first and hands back the session, whose `busy` names the activity to settle. An
  // unknown or idle session ends here.
  auto removed = state.sessions->remove_session(session_id);
  if (!removed || !removed->busy) return;
  const std::string& activity_id = *removed->busy;
  auto broken_log = state.outputs.close_output_log(activity_id);
  bool closing = state.closing;
  (void)state.activities->update_activity(activity_id, [&](Activity& a) {
    auto now = activities::now_ms();
    if (broken_log)
      for (auto& run : a.runs)
        if (run.log == broken_log) run.log.reset();
    // A command cut off by the close never counts as done, whatever the block's own action
    // (a git operation typed into a git status block is such a command).
    bool unfinished = !a.runs.empty() && a.runs.back().running;
    if (unfinished) {
      auto& run = a.runs.back();
      run.running = false;
      // The clock can be set back during a run: a start at 5000 and an end at 7500 give 2500, an
      // end at 4800 gives 0 instead of a negative or wrapped value.
      run.duration_ms = now >= run.started_at ? now - run.started_at : 0;
    }
    // An activity that has already ended keeps its status, time and message; just its run was
    // closed above.
    if (a.status != ActivityStatus::Running) return;
    a.finished_at = now;
    using Type = activities::Action::Type;
    bool built_in = !a.action || a.action->type == Type::LargeFiles ||
                    a.action->type == Type::GitStatus || a.action->type == Type::ListScripts;
    // A git status block whose last run is over succeeds when its terminal closes. With that run
    // still going it is cancelled, as is an activity with another kind of action even if no run is
    // going.
    if (built_in && !unfinished) {
      a.status = ActivityStatus::Succeeded;
    } else {
      a.status = ActivityStatus::Cancelled;
      a.message = closing ? "Se interrumpió al cerrar Tevask." : "La terminal se cerró.";
    }
  });
}

}  // namespace tevask::sessions
