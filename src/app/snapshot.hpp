// The app-state snapshot the page loads at start (`get_app_state`).
#pragma once

#include <optional>
#include <string_view>

#include "activities/store.hpp"
#include "host/host.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::app {

// Repairs a stale `lastFolder` first. Written straight as text, never as a value: the
// activities, most of its size, go in as the store already wrote them.
// The snapshot carries each activity shortened (`"brief": true`); these give the records the
// page's views read when they show a folder or an activity, each run's output cut to the tail
// that `run_output` completes.
[[nodiscard]] host::JsonText app_state_snapshot(AppState& state);
// The folder's activities (folders compare by their key), in store order.
[[nodiscard]] host::JsonText folder_activities(const activities::ActivityStore& store,
                                               std::string_view folder);
// One activity; none for an unknown id.
[[nodiscard]] std::optional<host::JsonText> activity_record(const activities::ActivityStore& store,
                                                            std::string_view id);

}  // namespace tevask::app
