/*
 * Applies the user's answers to an AI task. Each entry point checks and changes the activity
 * inside one try_update_activity call; approve_agent and answer_read also take the waiting
 * proposal or read out of it there, so a second answer to the same wait fails the check. Their
 * slow work, running a tool or reading a folder, comes after that call returns, and both then move
 * the task on, whether the user allowed it or not. control_agent only edits the activity.
 */
#include "engine/agent/approvals.hpp"

#include <chrono>
#include <utility>

#include "agent/runner.hpp"
#include "agent/tool.hpp"
#include "app/state.hpp"
#include "base/text.hpp"
#include "engine/agent/folder_reads.hpp"
#include "engine/agent/observations.hpp"
#include "engine/agent/step.hpp"

namespace tevask::engine {
namespace {

using activities::Activity;
using activities::ActivityStatus;
using activities::Proposal;

// Limits for one task's corrections: the size in bytes of each, measured before trimming, and how
// many are kept. With 12 stored, the next is refused.
constexpr std::size_t kMaxChangeBytes = 8000;
constexpr std::size_t kMaxChanges = 12;

}  // namespace

bool tool_still_permitted(const settings::Settings& s, const Proposal& p) {
  const auto* tool = agent::find_tool(p.name);
  // A tool with its own check decides by it alone; the general read setting applies only to those
  // without one.
  if (tool && tool->permitted) return tool->permitted(s, p);
  return s.ai_read_access != settings::AiReadAccess::Never;
}

std::string observation_label(const Proposal& p) {
  const auto* tool = agent::find_tool(p.name);
  return tool && tool->label ? tool->label(p) : std::string();
}

Result<void> approve_agent(AppState& app, std::string_view id, bool allow,
                           const Proposal& proposal) {
  // Of two answers to one wait only the first finds the proposal: check and take are one hold.
  auto taken = app.activities->try_update_activity(id, [&](Activity& a) -> Result<Proposal> {
    // The status, the presence of a proposal and its equality with the one shown must all hold, so
    // an answer to an earlier proposal cannot approve a newer one.
    if (a.status != ActivityStatus::AwaitingConfirmation || !a.agent.pending ||
        !activities::same_proposal(*a.agent.pending, proposal))
      return fail("Esta autorización ha caducado.");
    Proposal stored = std::move(*a.agent.pending);
    a.agent.pending.reset();
    a.status = ActivityStatus::Running;
    a.title = stored.name;
    return stored;
  });
  if (!taken) return fail(std::move(taken.error()));
  // The stored proposal runs, never the page's copy of it.
  const Proposal& p = *taken;
  // Starts as the denial, so a refusal by the user and a permission withdrawn in the settings
  // meanwhile give the model the same text.
  Result<std::string> result = fail(std::string(kDeniedText));
  if (allow && tool_still_permitted(app.settings->snapshot(), p)) {
    auto ran = agent::run_agent_tool(p);
    // Success is prefixed with the tool's label line; a failure passes on as its own error.
    result = ran ? Result<std::string>(observation_label(p) + "\n" + *ran) : ran;
  }
  // Reached on refusal and failure too: the proposal is already gone and the status is Running, so
  // the task needs this result to go on.
  continue_with_observation(app, std::string(id), p.name, result);
  return {};
}

Result<void> control_agent(AppState& app, std::string_view id, bool paused,
                           std::string_view change) {
  return app.activities->try_update_activity(id, [&](Activity& a) -> Result<void> {
    const bool running =
        a.status == ActivityStatus::Interpreting || a.status == ActivityStatus::Running;
    if (!a.origin.is_ai() || a.explain || !running) return fail("La tarea ya no está en marcha.");
    auto trimmed = text::trim(change);
    if (!trimmed.empty()) {
      // Refusing here returns before paused is assigned, so a rejected correction leaves the pause
      // as it was. A blank change skips this block and only sets the pause.
      if (change.size() > kMaxChangeBytes || a.agent.changes.size() >= kMaxChanges)
        return fail("Demasiadas correcciones en esta tarea.");
      a.agent.changes.emplace_back(trimmed);
      ++a.agent.revision;
      a.auto_run = false;
    }
    a.agent.paused = paused;
    return {};
  });
}

Result<void> answer_read(AppState& app, std::string_view id, bool allow, bool always) {
  // What the work after the update needs, carried out by value so that the activity is not touched
  // again for it.
  struct Taken {
    activities::ReadTool tool;
    ai::Provider provider;
    std::string model;
  };
  auto taken = app.activities->try_update_activity(id, [&](Activity& a) -> Result<Taken> {
    if (!a.read_request || a.status != ActivityStatus::AwaitingConfirmation)
      return fail("Esta petición no está esperando permiso.");
    if (!a.origin.is_ai()) return fail("Esta petición no viene de la IA.");
    activities::ReadRequest request = std::move(*a.read_request);
    a.read_request.reset();
    a.status = ActivityStatus::Interpreting;
    if (allow) {
      a.title = std::string(kReadingTitle);
    } else {
      // The refusal is recorded as a read of its own, with an observation telling the model to
      // decide without it or ask.
      a.reads.push_back({.label = std::move(request.label),
                         .allowed = false,
                         .observation = "El usuario no ha permitido esta consulta: decide sin "
                                        "ella o pide una aclaración."});
      a.title = "Interpretando tu petición";
    }
    return Taken{std::move(request.tool), a.origin.provider, a.origin.model};
  });
  if (!taken) return fail(std::move(taken.error()));
  // The settings lock only after the store lock is released; a failed save is not the
  // answer's business.
  if (allow && always) {
    (void)app.settings->update(
        [](settings::Settings& s) { s.ai_read_access = settings::AiReadAccess::Allow; });
    (void)app.settings->save();
  }
  const std::string key(id);
  // Both branches continue the task: the read is performed on this thread, while a refusal starts
  // the next step with no delay.
  if (allow)
    perform_read_request(app.shared_from_this(), key, taken->tool, taken->provider, taken->model);
  else
    spawn_agent_step(app.shared_from_this(), key, taken->provider, taken->model,
                     std::chrono::milliseconds(0));
  return {};
}

}  // namespace tevask::engine
