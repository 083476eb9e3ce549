// Starting work that is not a request to the AI (built-in actions, package scripts, saved
// commands, typed command lines), running a finished built-in action again in place, and
// confirming what an activity waits for.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "activities/action.hpp"
#include "activities/activity.hpp"
#include "base/result.hpp"
#include "policy/templates.hpp"
#include "sessions/registry.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::engine {

inline constexpr std::uint32_t kMaxLargeFilesLimit = 500;

// Checks the start in its fixed order, then creates one quick activity of the folder and hands
// it to the dispatcher. A refusal creates nothing and opens no terminal. Blocks while a
// terminal opens or a command is typed: call it from blocking work.
[[nodiscard]] Result<activities::Activity> launch_action(
    const std::shared_ptr<AppState>& state, const std::string& folder, activities::Action action,
    const policy::TemplateValues& values, const sessions::Target& target,
    const std::optional<std::string>& expected_cwd);

// A finished large-files or git-status activity computed again with `action`, same id and
// place; the result arrives later through the activity's events.
[[nodiscard]] Result<void> rerun_activity(const std::shared_ptr<AppState>& state,
                                          const std::string& id, const activities::Action& action);

// Runs what the activity waits for: the stored proposal (with the user's edited command line
// for an `exec`), never an action sent back by the page. `trust` lets the AI task's later
// commands run unasked, or remembers a package script started from the page as trusted in its
// folder. Returns once the command was handed to a terminal.
[[nodiscard]] Result<void> confirm_activity(const std::shared_ptr<AppState>& state,
                                            const std::string& id,
                                            const std::optional<std::string>& command, bool trust);

}  // namespace tevask::engine
