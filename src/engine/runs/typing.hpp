// The one path that types a decided command into a terminal, and what callers say of an
// activity's decided work.
#pragma once

#include <memory>
#include <string>

#include "activities/action.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::engine {

// Starts the decided work of an activity: built-in actions through the catalog hook, commands
// and scripts typed into a session of its folder. Returns once the text was handed to the
// terminal; every failure is recorded on the activity.
void run_activity_command(const std::shared_ptr<AppState>& state, const std::string& activity_id,
                          const activities::Action& action);

[[nodiscard]] std::string action_title(const activities::Action& action);

// Same variant and the same fields that variant uses; texts compare exactly.
[[nodiscard]] bool same_action(const activities::Action& a, const activities::Action& b);

}  // namespace tevask::engine
