// The last stage of an agent step: each decision recorded on the activity and what follows it.
#include "engine/agent/decision.hpp"

#include <filesystem>
#include <utility>

#include "agent/runner.hpp"
#include "agent/tool.hpp"
#include "app/state.hpp"
#include "base/json_writer.hpp"
#include "base/overloaded.hpp"
#include "base/runtime.hpp"
#include "base/text.hpp"
#include "engine/agent/dispatch.hpp"
#include "engine/agent/folder_reads.hpp"
#include "engine/agent/observations.hpp"
#include "engine/agent/step.hpp"
#include "host/dir.hpp"
#include "policy/risk.hpp"

namespace tevask::engine {
namespace {

using activities::Activity;
using activities::Param;

const Json& call_arguments(const ai::AiReply& reply) {
  static const Json none;
  const auto* call = std::get_if<ai::ToolReply>(&reply);
  return call ? call->arguments : none;
}

void apply_run(DecisionInput& in, activities::Action action) {
  auto& c = in.context;
  const Json& args = call_arguments(in.reply);
  const bool continue_native = in.consultations && args.is_object() && args.contains("continuar") &&
                               args["continuar"].is_boolean() && args["continuar"].get<bool>();
  if (action.type == activities::Action::Type::RunCommand) {
    auto s = c.app.settings->snapshot();
    auto saved = find_visible_saved_command(s.commands, action.id, in.seen.working_dir());
    if (!saved) {
      (void)fail_activity(
          c, action_failed_error("Ese comando guardado ya no está disponible en esta carpeta."),
          true);
      return;
    }
    action = activities::Action::run_command(saved->id, saved->title, saved->command);
  }
  c.detail.params.push_back({"Acción validada por el núcleo nativo", json::to_text(action)});
  if (!apply_catalog_action(c, action, continue_native)) return;
  dispatch_proposal(c.app, c.id, action);
}

void apply_finish(DecisionInput& in, std::string summary) {
  auto& c = in.context;
  c.detail.params.push_back(result_param("Da la tarea por terminada"));
  const Json& args = call_arguments(in.reply);
  const bool incomplete = arg_completa(args);
  const std::string evidence(text::trim(arg_evidencia(args).value_or("")));
  const Activity& a = in.seen;
  const bool required = !incomplete && (!a.agent.plan.empty() || calls_include_change_tool(a));
  bool any_allowed = false;
  for (const auto& r : a.reads) any_allowed = any_allowed || r.allowed;
  const bool must_verify =
      required && (evidence.empty() || a.agent.needs_check || (a.runs.empty() && !any_allowed));
  if (!must_verify) {
    (void)finish_task(c, std::move(summary), evidence, incomplete);
    return;
  }
  if (is_pending_verification(a)) {
    (void)fail_activity(c, action_failed_error("El agente no pudo verificar la tarea."), true);
    return;
  }
  if (request_verification(c))
    spawn_agent_step(c.app.shared_from_this(), c.id, c.provider, c.model,
                     std::chrono::milliseconds(0));
}

// Whether the working folder still lies inside the folder the activity belongs to: only then
// may a file tool run without the user's approval. Both sides with their links resolved, so a
// `cd` into a link that leads out counts as leaving.
bool inside_own_folder(AppState& app, const Activity& a) {
  auto s = app.settings->snapshot();
  auto root = folder_directory(s, a.folder);
  if (!root) return false;
  std::error_code ec;
  const auto working = std::filesystem::canonical(a.working_dir(), ec);
  if (ec) return false;
  const auto own = std::filesystem::canonical(*root, ec);
  return !ec && policy::path_within(working.string(), own.string());
}

// A file read straight away must be one of its folder's own: a regular file with another link
// may be a secret linked in from elsewhere.
bool linked_elsewhere(const Activity& a, std::string_view relative) {
  const auto path = std::filesystem::path(a.working_dir()) / relative;
  auto st = host::stat_path(path, host::Links::Follow);
  return st && st->type == host::EntryType::File && st->links > 1;
}

// The task's own tools act only for a request to the AI; the call is recorded either way.
bool record_task_call(DecisionInput& in) {
  return record_tool_call(in.context) && in.seen.origin.is_ai();
}

void apply_answer(DecisionInput& in, const decision::Answer& answer) {
  if (!record_task_call(in)) return;
  (void)answer_task(in.context, answer.text);
}

void apply_plan(DecisionInput& in, decision::Plan plan) {
  auto& c = in.context;
  if (!record_task_call(in)) return;
  if (plan.steps.empty() || plan.current == 0 || plan.current > plan.steps.size()) return;
  if (update_plan(c, std::move(plan.steps), plan.current))
    spawn_agent_step(c.app.shared_from_this(), c.id, in.seen.origin.provider, in.seen.origin.model,
                     std::chrono::milliseconds(0));
}

// A tool that runs as a proposal of its own: at once when its record allows it here, else
// after the user's approval.
void apply_tool(DecisionInput& in, const decision::Tool& tool) {
  auto& c = in.context;
  if (!record_task_call(in)) return;
  auto s = c.app.settings->snapshot();
  auto proposal =
      agent::remote_tool_proposal(tool.name, tool.arguments, in.seen.working_dir(), s.agent);
  const auto* record = agent::find_tool(tool.name);
  // A file read straight away must be one of its folder's own: a regular file with another
  // link may be a secret linked in from elsewhere.
  const bool immediate =
      record && record->confirmation == agent::Confirmation::ApprovalUnlessReadAllowed &&
      s.ai_read_access == settings::AiReadAccess::Allow && inside_own_folder(c.app, in.seen) &&
      !agent::read_needs_approval(in.seen.working_dir(), agent::text_arg(tool.arguments, "ruta"));
  if (!immediate) {
    (void)request_tool_approval(c, std::move(proposal));
    return;
  }
  std::string label = tool.name + " " + tool.arguments.dump();
  auto result = agent::run_agent_tool(proposal, agent::Approval::None);
  continue_with_observation(c.app, c.id, label, result);
}

}  // namespace

void apply_decision(DecisionInput in) {
  auto& c = in.context;
  std::visit(
      Overloaded{
          [&](decision::Run& d) { apply_run(in, std::move(d.action)); },
          [&](decision::Clarify& d) {
            c.detail.params.push_back(result_param("Pide una aclaración"));
            (void)ask_clarification(c, std::move(d.question));
          },
          [&](decision::OutOfCatalog& d) {
            c.detail.params.push_back(result_param("Fuera del catálogo"));
            (void)mark_out_of_catalog(c, std::move(d.reason));
          },
          [&](decision::Propose& d) {
            c.detail.params.push_back(result_param("Propone un comando"));
            const bool delicate = d.delicate || policy::is_delicate_command(d.command);
            auto action = activities::Action::exec(d.command, d.title);
            if (!propose_command(c, action, delicate, std::move(d.explanation))) return;
            dispatch_proposal(c.app, c.id, action);
          },
          [&](decision::Read& d) {
            c.detail.params.push_back(result_param("Pide consultar la carpeta"));
            // "ask" means ask: the read waits for the user's answer. So does a read
            // outside the activity's own folder, or of a file with another link: the
            // same rule as the file tools'.
            using T = activities::ReadTool::Type;
            const bool outside = d.tool.type != T::FindDirs && !inside_own_folder(c.app, in.seen);
            const bool linked = d.tool.type == T::View && linked_elsewhere(in.seen, d.tool.path);
            if (c.app.settings->snapshot().ai_read_access == settings::AiReadAccess::Ask ||
                outside || linked) {
              (void)hold_folder_read(c, d.tool);
              return;
            }
            if (!request_folder_read(c)) return;
            perform_read_request(c.app.shared_from_this(), c.id, d.tool, c.provider, c.model);
          },
          [&](decision::Finish& d) { apply_finish(in, std::move(d.summary)); },
          [&](decision::Plan& d) { apply_plan(in, std::move(d)); },
          [&](decision::Answer& d) { apply_answer(in, d); },
          [&](decision::Tool& d) { apply_tool(in, d); },
      },
      in.decision);
}

}  // namespace tevask::engine
