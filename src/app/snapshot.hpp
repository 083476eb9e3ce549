// The app-state snapshot the page loads at start (`get_app_state`).
#pragma once

#include "host/host.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::app {

// Repairs a stale `lastFolder` first. Written straight as text, never as a value: the
// activities, most of its size, go in as the store already wrote them.
[[nodiscard]] host::JsonText app_state_snapshot(AppState& state);

}  // namespace tevask::app
