// Commands of the sidebar's sessions and the app-state snapshot the page loads at start.
#pragma once

#include "commands/dispatcher.hpp"

namespace tevask::commands {

void register_app(Dispatcher& dispatcher);

// The snapshot `get_app_state` answers; repairs a stale `lastFolder` first.
[[nodiscard]] host::JsonText app_state_snapshot(AppState& state);

}  // namespace tevask::commands
