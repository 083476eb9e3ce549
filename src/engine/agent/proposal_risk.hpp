// The risk verdict of a command proposal, taken once with what the engine knows beside the
// text: the working folder and its repository, and whether the terminal's shell was changed by
// a line typed into it earlier.
#pragma once

#include <string>
#include <string_view>

#include "activities/activity.hpp"
#include "policy/risk.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::engine {

[[nodiscard]] policy::RiskVerdict assess_proposal(AppState& app,
                                                  const activities::Activity& activity,
                                                  std::string_view command);

// Whether what the task knows came in part from outside the machine: a remote tool's result,
// the output of a run whose program read from the network, or the memory of an earlier task
// of the same terminal that was itself so taught. Its later commands are confirmed.
[[nodiscard]] bool taught_from_outside(AppState& app, const activities::Activity& activity);

}  // namespace tevask::engine
