// Whether a decided action runs at once or waits for the user, and recording that choice.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "activities/action.hpp"
#include "activities/activity.hpp"
#include "policy/risk.hpp"
#include "settings/records.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::engine {

// Runs the action through run_activity_command, or leaves the activity awaitingConfirmation.
// Its updates apply only while the activity still has the status and cancel flag the decision
// was made on, so a cancel that lands meanwhile is never overwritten.
// `risk`: the command's verdict when the caller has judged it already; else it is judged here,
// once.
void dispatch_proposal(AppState& app, const std::string& id, const activities::Action& action,
                       const policy::RiskVerdict* risk = nullptr);

// Tests replace the typing of commands into a terminal (exec, runCommand, runScript); honoured
// only by builds with test hooks. Built-in actions always take the real path.
using TypedCommandStarter =
    std::function<void(AppState&, const std::string& id, const activities::Action& action)>;
void set_typed_command_starter(TypedCommandStarter starter);

[[nodiscard]] bool needs_confirmation(const settings::Settings& settings,
                                      const activities::Activity& activity, bool risk);
[[nodiscard]] bool proposal_needs_confirmation(std::string_view command,
                                               const activities::Action& action,
                                               const settings::Settings& settings,
                                               const activities::Activity& activity);
// The same with the command's verdict already taken.
[[nodiscard]] bool proposal_needs_confirmation(bool risky, const activities::Action& action,
                                               const settings::Settings& settings,
                                               const activities::Activity& activity);

}  // namespace tevask::engine
