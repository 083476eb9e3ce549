// The engine's operations on open work that the sidebar needs: cancelling an activity, and
// clearing or closing everything a folder has running.
#pragma once

#include <string_view>

#include "base/result.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::engine {

// Ends an open activity: one awaiting confirmation is declined ("No se ha ejecutado nada."),
// any other ends cancelled ("Petición cancelada.") with its running command interrupted.
// "Esa actividad ya no existe." for an unknown id.
[[nodiscard]] Result<void> cancel_activity_run(AppState& state, std::string_view id);

// Removes every activity of the folder with its run logs, and closes the folder's terminals.
void clear_folder_activities(AppState& state, std::string_view folder);

// Ends the running work of the folder's live sessions and closes their terminals.
void close_folder_sessions(AppState& state, std::string_view folder);

}  // namespace tevask::engine
