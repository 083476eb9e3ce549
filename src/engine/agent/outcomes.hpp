// How the decision of one agent step reaches its activity: each operation is one update of the
// store that appends the step's detail step and, mostly, one attempt, then publishes.
//
// Every operation below is guarded: it changes the activity only while, under the same hold of
// the store lock, the activity is still interpreting, not cancelled, and this step is still the
// newest step of its activity. A late answer therefore changes nothing and publishes nothing,
// and of two steps racing on one activity only the newer may act.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "activities/activity.hpp"
#include "activities/store.hpp"
#include "base/json.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::engine {

// What the outcome operations need of the running step.
struct StepContext {
  AppState& app;
  std::string id;
  ai::Provider provider = ai::Provider::Gemini;
  std::string model;
  activities::DetailStep detail;
  activities::CancelFlag cancel;
  std::uint64_t generation = 0;  // the step's ticket; see step_generation
};

// A new ticket for a step of `id`; older tickets stop counting as current.
[[nodiscard]] std::uint64_t begin_step_generation(std::string_view id);
[[nodiscard]] bool is_current_step(std::string_view id, std::uint64_t generation);

[[nodiscard]] activities::ActivityError action_failed_error(std::string message);
[[nodiscard]] activities::Param result_param(std::string value);

// Each gives the updated activity, or nothing when the guard refused or the id is gone.
std::optional<activities::Activity> ask_clarification(const StepContext& c, std::string question);
std::optional<activities::Activity> mark_out_of_catalog(const StepContext& c, std::string reason);
std::optional<activities::Activity> record_tool_call(const StepContext& c);
std::optional<activities::Activity> request_folder_read(const StepContext& c);
// The read waits for the user: `readRequest` stored, status awaitingConfirmation.
std::optional<activities::Activity> hold_folder_read(const StepContext& c,
                                                     const activities::ReadTool& tool);
std::optional<activities::Activity> apply_catalog_action(const StepContext& c,
                                                         activities::Action action,
                                                         bool continue_native);
// `reason` says why the command is delicate; none when it is not.
std::optional<activities::Activity> propose_command(const StepContext& c, activities::Action action,
                                                    bool delicate, std::string explanation,
                                                    std::optional<std::string> reason = {});
std::optional<activities::Activity> finish_task(const StepContext& c, std::string summary,
                                                std::string_view evidence, bool incomplete);
std::optional<activities::Activity> request_verification(const StepContext& c);
std::optional<activities::Activity> request_tool_approval(const StepContext& c,
                                                          activities::Proposal proposal);
std::optional<activities::Activity> fail_activity(const StepContext& c,
                                                  activities::ActivityError error,
                                                  bool with_detail);
// The answer of `responder`, cut to 12000 characters: the task ends succeeded.
std::optional<activities::Activity> answer_task(const StepContext& c, std::string_view answer);
// A plan update; the caller starts the next step.
std::optional<activities::Activity> update_plan(const StepContext& c,
                                                std::vector<std::string> steps,
                                                std::uint64_t current);
// Unguarded: only the folder changes.
std::optional<activities::Activity> set_activity_dir(AppState& app, std::string_view id,
                                                     std::string folder);

// The label of a folder read, as its pending request and its read step show it.
[[nodiscard]] std::string read_label(const activities::ReadTool& tool);

[[nodiscard]] std::optional<std::string> arg_evidencia(const Json& args);
[[nodiscard]] bool arg_completa(const Json& args);
[[nodiscard]] bool calls_include_change_tool(const activities::Activity& a);
[[nodiscard]] bool is_pending_verification(const activities::Activity& a);

inline constexpr std::string_view kVerificationLabel = "Verificación pendiente";

}  // namespace tevask::engine
