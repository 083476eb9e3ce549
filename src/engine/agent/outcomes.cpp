/*
 * Applies what a step decided to its activity: a question, an action, a plan, an approval or an
 * end. The changes that take a StepContext go through guarded, which tests status, cancel flag and
 * step generation in the same store update that makes the change, and returns nothing when the
 * step may no longer act. A step therefore needs its number from begin_step_generation first. The
 * last functions only read labels and tool arguments.
 */
#include "engine/agent/outcomes.hpp"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "agent/paths.hpp"
#include "agent/tool.hpp"
#include "app/state.hpp"
#include "base/text.hpp"
#include "engine/runs/typing.hpp"

namespace tevask::engine {
namespace {

using activities::Activity;
using activities::ActivityStatus;

// Taken inside the store lock only (never the other way round), so a guard can read it in the
// same hold as the change it allows.
std::mutex generations_mutex;
// The newest step's number for each activity id. If step 7 still waits for its model when step 8
// begins, the entry becomes 8 and changes from step 7 are refused.
std::unordered_map<std::string, std::uint64_t> generations;
std::atomic<std::uint64_t> next_generation{1};

// ok tells whether the step got a usable reply, not how the task went: finish_task logs true even
// when it marks the activity Failed.
void attempt(Activity& a, const StepContext& c, bool ok, std::optional<std::string> message) {
  a.attempts.push_back({.provider = c.provider,
                        .model = c.model,
                        .at = activities::now_ms(),
                        .ok = ok,
                        .message = std::move(message)});
}

// The guarded form: the change runs only for an interpreting, uncancelled activity whose
// newest step is this one.
template <class F>
std::optional<Activity> guarded(const StepContext& c, F&& change) {
  auto r = c.app.activities->try_update_activity(c.id, [&](Activity& a) -> Result<Activity> {
    if (a.status != ActivityStatus::Interpreting || c.cancel->load() ||
        !is_current_step(c.id, c.generation))
      return fail("stop");
    change(a);
    return a;
  });
  // Callers see only an empty result, so they can't tell a cancel from a newer step.
  if (!r) return std::nullopt;
  return std::move(*r);
}

}  // namespace

std::uint64_t begin_step_generation(std::string_view id) {
  std::lock_guard lock(generations_mutex);
  auto g = next_generation.fetch_add(1);
  generations[std::string(id)] = g;
  return g;
}

bool is_current_step(std::string_view id, std::uint64_t generation) {
  std::lock_guard lock(generations_mutex);
  auto it = generations.find(std::string(id));
  return it != generations.end() && it->second == generation;
}

activities::ActivityError action_failed_error(std::string message) {
  activities::ActivityError e;
  e.kind = activities::ErrorKind::ActionFailed;
  e.message = std::move(message);
  return e;
}

activities::Param result_param(std::string value) {
  return {"Resultado", std::move(value)};
}

std::optional<Activity> ask_clarification(const StepContext& c, std::string question) {
  return guarded(c, [&](Activity& a) {
    a.status = ActivityStatus::NeedsClarification;
    a.finished_at = activities::now_ms();
    a.title = "Necesito un detalle más";
    a.message = question;
    a.details.push_back(c.detail);
    attempt(a, c, true, std::nullopt);
  });
}

std::optional<Activity> mark_out_of_catalog(const StepContext& c, std::string reason) {
  return guarded(c, [&](Activity& a) {
    a.status = ActivityStatus::OutOfCatalog;
    a.finished_at = activities::now_ms();
    a.title = "Eso todavía no sé hacerlo";
    a.message = reason;
    a.details.push_back(c.detail);
    attempt(a, c, true, std::nullopt);
  });
}

// Leaves the status at Interpreting, so the same step can still make further guarded changes.
std::optional<Activity> record_tool_call(const StepContext& c) {
  return guarded(c, [&](Activity& a) {
    a.details.push_back(c.detail);
    attempt(a, c, true, std::nullopt);
  });
}

std::optional<Activity> request_folder_read(const StepContext& c) {
  return record_tool_call(c);
}

std::optional<Activity> hold_folder_read(const StepContext& c, const activities::ReadTool& tool) {
  return guarded(c, [&](Activity& a) {
    a.details.push_back(c.detail);
    attempt(a, c, true, std::nullopt);
    a.read_request = activities::ReadRequest{.tool = tool, .label = read_label(tool)};
    // Leaving Interpreting also shuts this step out: its later guarded changes are refused.
    a.status = ActivityStatus::AwaitingConfirmation;
    a.title = "Revisa la operación";
  });
}

std::optional<Activity> apply_catalog_action(const StepContext& c, activities::Action action,
                                             bool continue_native) {
  return guarded(c, [&](Activity& a) {
    // feed_action_result reads this flag; true is enough for it to treat the activity as a task
    // under way, whose result may go back to the model.
    a.agent.continue_native = continue_native;
    a.title = action_title(action);
    a.action = std::move(action);
    a.details.push_back(c.detail);
    attempt(a, c, true, std::nullopt);
  });
}

std::optional<Activity> propose_command(const StepContext& c, activities::Action action,
                                        bool delicate, std::string explanation) {
  return guarded(c, [&](Activity& a) {
    a.delicate = delicate;
    // The title is taken before the next line moves action away.
    a.title = action_title(action);
    a.action = std::move(action);
    a.message = std::move(explanation);
    a.details.push_back(c.detail);
    attempt(a, c, true, std::nullopt);
  });
}

std::optional<Activity> finish_task(const StepContext& c, std::string summary,
                                    std::string_view evidence, bool incomplete) {
  return guarded(c, [&](Activity& a) {
    // A claimed success is overruled by a failed last observation, by incomplete or by the last
    // run's non-zero exit code. Earlier runs don't count: codes 1 then 0 succeed, 0 then 1 fail. A
    // last run without a code is no failure.
    bool failed = a.agent.needs_check || incomplete;
    if (!failed && !a.runs.empty()) {
      const auto& code = a.runs.back().exit_code;
      failed = code.has_value() && *code != 0;
    }
    a.status = failed ? ActivityStatus::Failed : ActivityStatus::Succeeded;
    // Success moves the plan to its end: with four steps and step at 2, it becomes 4. On failure
    // it stays where the task stopped.
    if (!failed && !a.agent.plan.empty()) a.agent.step = a.agent.plan.size();
    a.agent.evidence = agent::truncate_chars(evidence, 1500);
    a.finished_at = activities::now_ms();
    a.message = std::move(summary);
    a.details.push_back(c.detail);
    attempt(a, c, true, std::nullopt);
  });
}

// Asks the model for proof through a read entry, not a status, so the activity stays Interpreting.
// is_pending_verification later finds the entry by its label.
std::optional<Activity> request_verification(const StepContext& c) {
  return guarded(c, [&](Activity& a) {
    a.reads.push_back(
        {.label = std::string(kVerificationLabel),
         .allowed = false,
         .observation = "Comprueba el resultado e incluye evidencia o declara completa=false."});
  });
}

std::optional<Activity> request_tool_approval(const StepContext& c, activities::Proposal proposal) {
  return guarded(c, [&](Activity& a) {
    a.action.reset();
    a.confirmation.reset();
    a.status = ActivityStatus::AwaitingConfirmation;
    a.agent.pending = std::move(proposal);
    a.title = "Revisa la operación";
  });
}

std::optional<Activity> fail_activity(const StepContext& c, activities::ActivityError error,
                                      bool with_detail) {
  return guarded(c, [&](Activity& a) {
    a.status = ActivityStatus::Failed;
    a.finished_at = activities::now_ms();
    a.message.reset();
    a.title = "No se pudo interpretar la petición";
    // Copies the message before the next line moves error away.
    attempt(a, c, false, error.message);
    a.error = std::move(error);
    if (with_detail) a.details.push_back(c.detail);
  });
}

// Unlike finish_task, this succeeds whatever needs_check or the last exit code say.
std::optional<Activity> answer_task(const StepContext& c, std::string_view answer) {
  return guarded(c, [&](Activity& a) {
    a.status = ActivityStatus::Succeeded;
    a.finished_at = activities::now_ms();
    a.message = agent::truncate_chars(answer, 12000);
  });
}

std::optional<Activity> update_plan(const StepContext& c, std::vector<std::string> steps,
                                    std::uint64_t current) {
  return guarded(c, [&](Activity& a) {
    // current counts from 1 and must not exceed steps.size(): 2 takes steps[1]. The title has to
    // be read before steps is moved.
    a.title = steps[current - 1];
    a.agent.plan = std::move(steps);
    a.agent.step = current;
  });
}

// Not guarded: neither the status, a cancel nor a newer step stops the change.
std::optional<Activity> set_activity_dir(AppState& app, std::string_view id, std::string folder) {
  return app.activities->update_activity(id, [&](Activity& a) { a.dir = std::move(folder); });
}

std::string read_label(const activities::ReadTool& tool) {
  using T = activities::ReadTool::Type;
  switch (tool.type) {
    case T::View:
      return "Principio de «" + std::string(text::trim(tool.path)) + "»";
    case T::FindDirs:
      return "Carpetas llamadas «" + std::string(text::trim(tool.name)) + "»";
    // An empty dir and "." both mean the working folder: "." with the pattern *.md gives "Nombres
    // de los archivos *.md de la carpeta", while src without a pattern ends in «src».
    case T::List: {
      auto dir = text::trim(tool.dir);
      std::string place =
          dir.empty() || dir == "." ? std::string("la carpeta") : "«" + std::string(dir) + "»";
      if (tool.pattern) return "Nombres de los archivos " + *tool.pattern + " de " + place;
      return "Nombres de los archivos de " + place;
    }
  }
  return {};
}

// A missing or non-string argument gives nullopt, but an empty string is returned as it is.
std::optional<std::string> arg_evidencia(const Json& args) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find("evidencia");
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// True only for an explicit false: {"completa": false} gives true, while true, a missing key or
// the string "false" give false. Leaving the argument out thus doesn't declare the task
// unfinished.
bool arg_completa(const Json& args) {
  if (!args.is_object()) return false;
  auto it = args.find("completa");
  return it != args.end() && it->is_boolean() && !it->get<bool>();
}

// Matches read labels against tool names and passes over labels that name no tool. It ignores
// allowed, so a change tool whose call failed still counts.
bool calls_include_change_tool(const Activity& a) {
  for (const auto& r : a.reads)
    if (const auto* tool = agent::find_tool(r.label); tool && tool->changes) return true;
  return false;
}

// Only the newest read counts, so any read added after the request ends the pending state.
bool is_pending_verification(const Activity& a) {
  return !a.reads.empty() && a.reads.back().label == kVerificationLabel;
}

}  // namespace tevask::engine
