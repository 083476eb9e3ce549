// The two ways out of a decided step that other parts of the engine carry out: starting a
// decided action (typed into a terminal, or a native built-in action), and performing a folder
// read. Each is one replaceable entry so the wiring of their owners happens in one place.
#pragma once

#include <functional>
#include <string>

#include "activities/action.hpp"
#include "activities/dialogue.hpp"
#include "ai/provider.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::engine {

// Starts a decided action: the native built-in actions on the blocking pool (their outcome
// goes to `feed_action_result`), every other action through the terminal runner.
void run_activity_command(AppState& app, const std::string& id, const activities::Action& action);

// The terminal half of `run_activity_command`: types the action's command into a session of the
// activity's folder. Until the terminal runner is wired it is empty and the call is dropped.
using TerminalCommandHook =
    std::function<void(AppState&, const std::string& id, const activities::Action& action)>;
void set_terminal_command_hook(TerminalCommandHook hook);

// Performs a folder read and starts the next step; runs on the blocking pool.
using FolderReadHook =
    std::function<void(AppState&, const std::string& id, const activities::ReadTool& tool,
                       ai::Provider provider, const std::string& model)>;
void set_folder_read_hook(FolderReadHook hook);
void perform_read_request(AppState& app, const std::string& id, const activities::ReadTool& tool,
                          ai::Provider provider, const std::string& model);

// The label of a folder read, as its read step and a pending request show it.
[[nodiscard]] std::string read_label(const activities::ReadTool& tool);

// The title an activity gets for its action.
[[nodiscard]] std::string action_title(const activities::Action& action);

}  // namespace tevask::engine
