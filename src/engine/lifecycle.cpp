#include "engine/lifecycle.hpp"

#include "model.hpp"

namespace tevask::engine {

using activities::Activity;
using activities::ActivityStatus;

Result<void> cancel_activity_run(AppState& state, std::string_view id) {
  auto& store = *state.activities;
  if (!store.get_activity(id)) return fail("Esa actividad ya no existe.");
  store.activity_cancel_flag(id)->store(true);
  bool found = store
                   .update_activity(id,
                                    [](Activity& a) {
                                      if (a.status == ActivityStatus::AwaitingConfirmation) {
                                        a.status = ActivityStatus::Declined;
                                        a.message = "No se ha ejecutado nada.";
                                        a.confirmation.reset();
                                      } else if (a.status == ActivityStatus::Interpreting ||
                                                 a.status == ActivityStatus::Running) {
                                        a.status = ActivityStatus::Cancelled;
                                        a.message = "Petición cancelada.";
                                        a.progress.reset();
                                      } else {
                                        return;
                                      }
                                      a.finished_at = activities::now_ms();
                                    })
                   .has_value();
  if (!found) return fail("Esa actividad ya no existe.");
  return {};
}

void clear_folder_activities(AppState& state, std::string_view folder) {
  for (const auto& id : state.activities->folder_activity_ids(folder))
    state.activities->remove_activity(id);
  close_folder_sessions(state, folder);
}

void close_folder_sessions(AppState&, std::string_view) {}

}  // namespace tevask::engine
