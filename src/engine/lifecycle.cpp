/*
 * Ends open work in two ways: cancelling one activity, which keeps its record, and clearing or
 * closing a folder, which also closes terminals. Cancelling raises the activity's cancel flag,
 * settles its status inside one store update, and then interrupts the shell if a run was going.
 * Clearing removes the activities one by one and finishes with the same closing pass that can be
 * called alone.
 */
#include "engine/lifecycle.hpp"

#include "app/state.hpp"
#include "sessions/engine.hpp"

namespace tevask::engine {

using activities::Activity;
using activities::ActivityStatus;

Result<void> cancel_activity_run(AppState& state, std::string_view id) {
  auto& store = *state.activities;
  if (!store.get_activity(id)) return fail("Esa actividad ya no existe.");
  // Raised before the status changes, and also for an activity that has already ended.
  store.activity_cancel_flag(id)->store(true);
  bool interrupt = false;
  bool found = store
                   .update_activity(id,
                                    [&](Activity& a) {
                                      if (a.status == ActivityStatus::AwaitingConfirmation) {
                                        a.status = ActivityStatus::Declined;
                                        a.message = "No se ha ejecutado nada.";
                                        a.confirmation.reset();
                                      } else if (a.status == ActivityStatus::Interpreting ||
                                                 a.status == ActivityStatus::Running) {
                                        // Noted inside the update, where the runs can be read, and
                                        // acted on after it, so the terminal is not written to
                                        // from within the store's callback.
                                        interrupt = !a.runs.empty() && a.runs.back().running;
                                        a.status = ActivityStatus::Cancelled;
                                        a.message = "Petición cancelada.";
                                        a.progress.reset();
                                      } else {
                                        // An activity that has already ended keeps its status,
                                        // message and finish time, and the caller still gets
                                        // success.
                                        return;
                                      }
                                      a.finished_at = activities::now_ms();
                                    })
                   .has_value();
  // The activity can disappear between the first lookup and the update, so its absence is reported
  // here as well.
  if (!found) return fail("Esa actividad ya no existe.");
  // Ctrl+C in the terminal that runs it; the shell then reports the end like any command's.
  if (interrupt)
    if (auto session = state.sessions->session_of_activity(id))
      if (auto terminal = state.terminals->get(*session)) (void)(*terminal)->write("\x03");
  return {};
}

void clear_folder_activities(AppState& state, std::string_view folder) {
  for (const auto& id : state.activities->folder_activity_ids(folder)) {
    // The session is looked up while the activity still exists, because the removal comes next.
    auto running_in = state.sessions->session_of_activity(id);
    state.activities->remove_activity(id);
    state.outputs.forget_outputs(id);
    if (running_in) {
      // Runs are finished before their terminal closes, the same order as in
      // close_folder_sessions.
      sessions::finish_runs_on_close(state, *running_in);
      state.terminals->close(*running_in);
    }
  }
  // Takes the sessions that no removed activity was running in, such as idle ones.
  close_folder_sessions(state, folder);
}

void close_folder_sessions(AppState& state, std::string_view folder) {
  for (const auto& s : state.sessions->folder_sessions(folder)) {
    sessions::finish_runs_on_close(state, s.id);
    state.terminals->close(s.id);
  }
}

}  // namespace tevask::engine
