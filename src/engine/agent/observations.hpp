// Results the agent asked for, handed back as observations: a read step the next step shows
// the model, then that next step.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "engine/runs/action_runner.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::engine {

// Records the result (an error becomes "Error: " + text, not allowed) on an interpreting or
// running, uncancelled activity and starts its next step; anything else drops it.
void continue_with_observation(AppState& app, const std::string& id, std::string_view label,
                               const Result<std::string>& result);

// The end of a built-in action run: fed back to a running agent task, or closing the activity.
void feed_action_result(AppState& app, const std::string& id, ActionOutcome outcome);

}  // namespace tevask::engine
