// Asking the AI why a command failed: the explanation activity, and the task that asks the
// model and records its answer and its fix.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "activities/activity.hpp"
#include "ai/provider.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "engine/runs/attachment.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::engine {

// Creates the explanation activity of the failed run and starts its task; gives the activity
// without waiting for the model.
[[nodiscard]] Result<activities::Activity> explain_failure(AppState& app, std::string_view id,
                                                           std::uint64_t run, ai::Provider provider,
                                                           std::string_view model);

// Starts the task on the blocking pool (the model call blocks for its whole length) and returns.
// `text` is the attachment text already redacted without a key.
void spawn_explain_failure(std::shared_ptr<AppState> app, std::string id, std::string text,
                           ai::Provider provider, std::string model);

void explain_failure_task(AppState& app, const std::string& id, const std::string& text,
                          ai::Provider provider, const std::string& model);

}  // namespace tevask::engine
