// The user's answers to a running agent task: approving or refusing the tool call it waits on,
// pausing or resuming it and correcting it, and answering a folder read it asked to make.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "activities/task.hpp"
#include "base/result.hpp"
#include "settings/records.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::engine {

inline constexpr std::string_view kDeniedText =
    "Permiso denegado. No intentes la misma operación por otra vía.";

// Whether the settings still permit the approved tool: the options may have changed while the
// proposal waited, and what the user saw then must still be what would be touched now.
[[nodiscard]] bool tool_still_permitted(const settings::Settings& settings,
                                        const activities::Proposal& proposal);

// The first line of the observation a tool's success gives the model.
[[nodiscard]] std::string observation_label(const activities::Proposal& proposal);

// Takes the pending proposal if it is the one the page showed, runs the stored one (or refuses
// it) and hands the result to the next step. Blocks while the tool runs: call it from a worker.
[[nodiscard]] Result<void> approve_agent(AppState& app, std::string_view id, bool allow,
                                         const activities::Proposal& proposal);

// Pauses or resumes a running AI task and adds the user's correction, which clears autoRun.
[[nodiscard]] Result<void> control_agent(AppState& app, std::string_view id, bool paused,
                                         std::string_view change);

// Answers the activity's waiting read: performs it (on this thread, which must be a worker of
// the blocking pool) or records the refusal, then starts the next step. With `always`, later
// reads no longer ask.
[[nodiscard]] Result<void> answer_read(AppState& app, std::string_view id, bool allow, bool always);

}  // namespace tevask::engine
