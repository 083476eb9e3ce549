#include "engine/requests/lifecycle.hpp"

#include <optional>
#include <string>

#include "app/state.hpp"
#include "base/text.hpp"
#include "platform/folders.hpp"
#include "sessions/listener.hpp"

namespace tevask::engine {
namespace {

using activities::Action;
using activities::Activity;
using activities::ActivityStatus;

void decline(Activity& a) {
  a.agent.pending.reset();
  a.status = ActivityStatus::Declined;
  a.finished_at = activities::now_ms();
  a.message = std::string(kDeclinedMessage);
}

// The built-in actions watch the cancel flag and end their activity themselves.
bool ends_itself(const std::optional<Action>& action) {
  if (!action) return false;
  auto t = action->type;
  return t == Action::Type::LargeFiles || t == Action::Type::GitStatus ||
         t == Action::Type::ListScripts;
}

// A running activity, its cancel flag already set: one Ctrl+C to the terminal busy with it,
// or, when nothing there is running, the activity ends here.
Result<void> stop_running(AppState& state, std::string_view id,
                          const std::optional<Action>& action) {
  auto session = state.sessions ? state.sessions->session_of_activity(id) : std::nullopt;
  if (session && state.terminals->contains(*session)) {
    auto terminal = state.terminals->get(*session);
    if (!terminal) return fail(std::move(terminal.error()));
    auto written = (*terminal)->interrupt();
    if (!written) return fail(std::move(written.error()));
    // The shell reports the interrupted command's end; the terminal handler, seeing the
    // flag, ends the activity then.
    if (*written) return {};
    state.sessions->set_session_busy(*session, std::nullopt);
  }
  if (ends_itself(action)) return {};
  // Only while it still runs: a command that ended since the copy keeps its own outcome.
  (void)state.activities->update_activity_if(id, [](Activity& a) {
    if (a.status != ActivityStatus::Running) return false;
    a.status = ActivityStatus::Cancelled;
    a.finished_at = activities::now_ms();
    return true;
  });
  return {};
}

}  // namespace

Result<void> decline_activity_run(AppState& state, std::string_view id) {
  return state.activities->try_update_activity(id, [](Activity& a) -> Result<void> {
    // A question of the AI may be left unanswered as a proposal may be left unrun.
    if (a.status != ActivityStatus::AwaitingConfirmation &&
        a.status != ActivityStatus::NeedsClarification)
      return fail("Esta actividad no está esperando confirmación.");
    decline(a);
    return {};
  });
}

Result<void> cancel_activity_run(AppState& state, std::string_view id) {
  auto copy = state.activities->get_activity(id);
  if (!copy) return fail("Esa actividad ya no existe.");
  return cancel_seen_activity(state, *copy);
}

Result<void> cancel_seen_activity(AppState& state, const Activity& seen) {
  auto& store = *state.activities;
  const std::string& id = seen.id;
  switch (seen.status) {
    case ActivityStatus::Interpreting: {
      // The flag first, so a step that has not yet recorded its outcome drops it. The step
      // may have recorded one since the copy: the status is looked at again under the same
      // hold as the change, and a proposal it made is declined, a command it started is
      // interrupted, rather than a running command being marked cancelled.
      store.activity_cancel_flag(id)->store(true);
      bool running = false;
      std::optional<Action> action;
      (void)store.update_activity_if(id, [&](Activity& a) {
        switch (a.status) {
          case ActivityStatus::Interpreting:
            a.status = ActivityStatus::Cancelled;
            a.finished_at = activities::now_ms();
            a.message = std::string(kCancelledMessage);
            return true;
          case ActivityStatus::AwaitingConfirmation:
            decline(a);
            return true;
          case ActivityStatus::Running:
            running = true;
            action = a.action;
            return false;
          default:
            return false;
        }
      });
      if (!running) return {};
      return stop_running(state, id, action);
    }
    case ActivityStatus::AwaitingConfirmation:
    case ActivityStatus::NeedsClarification:
      return decline_activity_run(state, id);
    case ActivityStatus::Running:
      store.activity_cancel_flag(id)->store(true);
      return stop_running(state, id, seen.action);
    default:
      return {};
  }
}

void dismiss_activity_run(AppState& state, std::string_view id) {
  auto busy = state.sessions->session_of_activity(id);
  auto copy = state.activities->get_activity(id);
  bool in_workspace = copy && platform::is_workspace_id(copy->folder);
  if (in_workspace && busy) (void)cancel_activity_run(state, id);
  state.activities->remove_activity(id);
  state.outputs.forget_outputs(id);
  // A plain folder's terminal goes with its activity; so does one whose activity is already
  // gone, whatever it was.
  if (busy && !in_workspace) {
    sessions::finish_runs_on_close(state, *busy);
    state.terminals->close(*busy);
  }
}

Result<Activity> rename_activity(AppState& state, std::string_view id, std::string_view title) {
  auto trimmed = text::trim(title);
  if (text::char_count(trimmed) > kCustomTitleChars ||
      trimmed.find_first_of("\r\n") != std::string_view::npos)
    return fail("El nombre debe ser una línea de 80 caracteres como mucho.");
  auto renamed = state.activities->update_activity(id, [&](Activity& a) {
    if (trimmed.empty())
      a.custom_title.reset();
    else
      a.custom_title = std::string(trimmed);
  });
  if (!renamed) return fail("Ese bloque ya no existe.");
  return std::move(*renamed);
}

void clear_folder(AppState& state, std::string_view folder) {
  if (!platform::is_workspace_id(folder)) {
    clear_folder_activities(state, folder);
    return;
  }
  for (const auto& id : state.activities->folder_activity_ids(folder))
    if (!state.sessions->session_of_activity(id)) dismiss_activity_run(state, id);
}

void clear_folder_activities(AppState& state, std::string_view folder) {
  for (const auto& id : state.activities->folder_activity_ids(folder)) {
    auto running_in = state.sessions->session_of_activity(id);
    state.activities->remove_activity(id);
    state.outputs.forget_outputs(id);
    if (running_in) {
      sessions::finish_runs_on_close(state, *running_in);
      state.terminals->close(*running_in);
    }
  }
  close_folder_sessions(state, folder);
}

void close_folder_sessions(AppState& state, std::string_view folder) {
  for (const auto& s : state.sessions->folder_sessions(folder)) {
    sessions::finish_runs_on_close(state, s.id);
    state.terminals->close(s.id);
  }
}

}  // namespace tevask::engine
