// One agent step: the texts and the tool list of the request, one model call, the checks of
// what happened to the activity meanwhile, and the validated decision handed on.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "activities/activity.hpp"
#include "ai/request.hpp"
#include "catalog/tool_catalog.hpp"
#include "engine/agent/outcomes.hpp"
#include "engine/agent/validation.hpp"
#include "policy/templates.hpp"
#include "settings/records.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::engine {

// Starts the step as a task and returns at once. The task holds the state alive; it runs on
// the blocking pool because the model call blocks for its whole length.
void spawn_agent_step(std::shared_ptr<AppState> app, std::string id, ai::Provider provider,
                      std::string model, std::chrono::milliseconds delay);

// True when the step may go on; while the task is paused, waits until it is resumed or ends.
[[nodiscard]] bool wait_while_paused(AppState& app, std::string_view id);

void agent_step(AppState& app, const std::string& id, ai::Provider provider,
                const std::string& model);

// What decides the tool list of one step.
struct ToolListInput {
  std::vector<std::string> scripts;
  std::vector<catalog::OfferedCommand> commands;
  bool consultations = false;
  bool has_history = false;  // a run or a read step
  bool has_plan = false;
  std::uint64_t commands_used = 0;
  std::uint64_t consultations_used = 0;
  std::uint64_t questions_used = 0;
  const settings::Options* options = nullptr;
};
// The tools whose records the step's state offers, in the records' order.
[[nodiscard]] catalog::ToolCatalog step_tools(const ToolListInput& in);

// The display name of the shell the activity's commands are typed into: its session's shell,
// else the default one.
[[nodiscard]] std::string activity_shell(AppState& app, const activities::Activity& activity);

// The saved commands without placeholders that are visible in the working folder.
[[nodiscard]] std::vector<catalog::OfferedCommand> visible_saved_commands(
    const std::vector<settings::SavedCommand>& saved, std::string_view working_dir);
[[nodiscard]] std::optional<settings::SavedCommand> find_visible_saved_command(
    const std::vector<settings::SavedCommand>& saved, std::string_view id,
    std::string_view working_dir);

// The directory a folder value stands for: a workspace's own folder, or the folder itself.
[[nodiscard]] std::optional<std::string> folder_directory(const settings::Settings& settings,
                                                          std::string_view folder);

}  // namespace tevask::engine
