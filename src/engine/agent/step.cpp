/*
 * Runs one turn of the agent loop: agent_step copies the activity, builds both texts and the tool
 * list from that copy, asks the model, validates the reply and passes it to apply_decision. The
 * activity can change while the model answers, so the step holds a ticket that a newer step
 * outdates, and compares the activity's revision before using the reply. spawn_agent_step is the
 * way in, giving each step its own thread and holding it back while the activity is paused. The
 * catalogue from step_tools serves twice, as what is sent and as what the reply is checked
 * against.
 */
#include "engine/agent/step.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "actions/scripts.hpp"
#include "agent/paths.hpp"
#include "agent/tool.hpp"
#include "ai/descriptors.hpp"
#include "ai/http.hpp"
#include "ai/keys.hpp"
#include "app/state.hpp"
#include "base/runtime.hpp"
#include "base/text.hpp"
#include "catalog/catalog_tools.hpp"
#include "engine/agent/decision.hpp"
#include "engine/agent/explain.hpp"
#include "engine/agent/folder_context.hpp"
#include "engine/agent/observations.hpp"
#include "engine/agent/prompts.hpp"
#include "engine/runs/action_runner.hpp"
#include "host/file_probe.hpp"
#include "platform/folders.hpp"
#include "platform/shells.hpp"
#include "secrets/redact.hpp"

namespace tevask::engine {
namespace {

using activities::Activity;
using activities::ActivityStatus;
using activities::DetailStep;
using activities::Param;
namespace fs = std::filesystem;

// The separator depends on whether anything has been written yet, so empty items at the front add
// none: "", "a" gives "a".
std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += sep;
    out += item;
  }
  return out;
}

// The memory of earlier requests of the same terminal: newest first under the store lock, at
// most four, then given oldest first.
std::vector<MemoryItem> memory_items(AppState& app, const Activity& current) {
  std::vector<MemoryItem> items;
  app.activities->scan_activities([&](const Activity& earlier) {
    if (is_memory_of(current, earlier)) items.push_back(memory_item(earlier));
    // Returning false ends the scan, here as soon as the fourth match is stored.
    return items.size() < 4;
  });
  std::reverse(items.begin(), items.end());
  return items;
}

// A folder whose guide cannot be resolved or read is skipped. The rest keep their order, from the
// working folder upward, which join_guides relies on.
std::string guides_text(std::string_view working_dir) {
  std::vector<std::string> texts;
  for (const auto& folder : guide_folders(working_dir)) {
    auto path = agent::resolve_agent_path(folder, "AGENTS.md");
    if (!path) continue;
    auto text = agent::read_text_file_limited(*path);
    if (text) texts.push_back(std::move(*text));
  }
  return join_guides(texts);
}

// Whether the tool is withdrawn from this step although it is offered: spent limits, or an
// answer once the task is under way.
bool withdrawn(const agent::ToolRecord& tool, const ToolListInput& in) {
  const settings::Options& options = *in.options;
  // The read limit comes before the tool's own rule and takes away each tool not marked to outlast
  // it. With a limit of 10, the tenth stored read is enough.
  if (!tool.kept_after_read_limit && in.consultations_used >= options.reads) return true;
  switch (tool.withdrawn) {
    case agent::Withdrawn::Never:
      return false;
    case agent::Withdrawn::CommandsUsed:
      return in.commands_used >= options.commands;
    case agent::Withdrawn::QuestionsUsed:
      return in.questions_used >= options.questions;
    case agent::Withdrawn::TaskUnderWay:
      return in.has_history || in.has_plan;
  }
  // Reached only by a value outside the enumeration. Leaving out a default case lets the compiler
  // warn when a new enumerator is not handled.
  return false;
}

}  // namespace

catalog::ToolCatalog step_tools(const ToolListInput& in) {
  const settings::Options& options = *in.options;
  const agent::OfferContext context{.scripts = !in.scripts.empty(),
                                    .commands = !in.commands.empty(),
                                    .consultations = in.consultations,
                                    .history = in.has_history,
                                    .web = options.web,
                                    .mcp = !options.mcp_url.empty()};
  // agent::definition receives this list while it is being filled: scripts and commands are
  // complete from the start, `tools` holds only those accepted so far.
  catalog::ToolCatalog list{{}, in.scripts, in.commands};
  for (const auto& tool : agent::tool_records()) {
    // Two separate filters: the first asks whether the tool makes sense with what is there, such
    // as scripts or a web option, the second whether its allowance is spent.
    if (!agent::is_offered(tool, context) || withdrawn(tool, in)) continue;
    auto definition = agent::definition(tool, list);
    // With consultations closed the model is not offered this parameter.
    if (tool.continues && in.consultations)
      definition.parameters["properties"]["continuar"] =
          Json{{"type", "boolean"},
               {"description", "Usa true para recibir el resultado cuando aún falten pasos."}};
    list.tools.push_back(std::move(definition));
  }
  return list;
}

// Falls back to the platform's default shell when the activity has no session yet, the session is
// gone, or it reports no shell.
std::string activity_shell(AppState& app, const Activity& activity) {
  if (activity.session && app.sessions) {
    auto session = app.sessions->get_session(*activity.session);
    if (session && !session->shell.empty()) return platform::shell_display_name(session->shell);
  }
  return platform::shell_display_name();
}

namespace {
bool visible(const settings::SavedCommand& c, std::string_view working_dir) {
  // A command that needs values from the user cannot be run by the model.
  return policy::saved_command_visible(c, working_dir) &&
         policy::template_placeholders(c.command).empty();
}
}  // namespace

// Only the id and title are handed out. The command text stays behind and is fetched by id through
// find_visible_saved_command.
std::vector<catalog::OfferedCommand> visible_saved_commands(
    const std::vector<settings::SavedCommand>& saved, std::string_view working_dir) {
  std::vector<catalog::OfferedCommand> out;
  for (const auto& c : saved)
    if (visible(c, working_dir)) out.push_back({c.id, c.title});
  return out;
}

// Applies the same visibility test as the offer, so knowing an id is not enough: a command that is
// hidden in this folder or needs values is not found. The result is a copy, independent of the
// settings list.
std::optional<settings::SavedCommand> find_visible_saved_command(
    const std::vector<settings::SavedCommand>& saved, std::string_view id,
    std::string_view working_dir) {
  for (const auto& c : saved)
    if (c.id == id && visible(c, working_dir)) return c;
  return std::nullopt;
}

// A folder that is not a workspace id is itself the path. A workspace without a stored directory
// gives nothing, which callers must tell apart from an empty path.
std::optional<std::string> folder_directory(const settings::Settings& settings,
                                            std::string_view folder) {
  if (!platform::is_workspace_id(folder)) return std::string(folder);
  auto it = settings.folder_meta.find(std::string(folder));
  if (it == settings.folder_meta.end() || !it->second.dir) return std::nullopt;
  return *it->second.dir;
}

void spawn_agent_step(std::shared_ptr<AppState> app, std::string id, ai::Provider provider,
                      std::string model, std::chrono::milliseconds delay) {
  // The shared pointer is captured by value and keeps the application state alive while the timer
  // or thread is pending; agent_step itself only borrows it by reference.
  auto task = [app, id = std::move(id), provider, model = std::move(model)] {
    if (wait_while_paused(*app, id)) agent_step(*app, id, provider, model);
  };
  // A step waits on the provider, its tools and a pause: a thread of its own.
  if (delay.count() > 0)
    runtime::after(delay, [task = std::move(task)]() mutable {
      // The timer does no more than start the thread. The lambda is mutable so that its captured
      // task can be moved out; in a const one this would silently copy.
      runtime::spawn_waiting("agent-step", std::move(task));
    });
  else
    runtime::spawn_waiting("agent-step", std::move(task));
}

bool wait_while_paused(AppState& app, std::string_view id) {
  auto cancel = app.activities->activity_cancel_flag(id);
  // A resume, a cancel, a removal or any other end is a published change: each wakes this.
  auto go = app.activities->wait_for_activity(id, [&](const Activity& a) -> std::optional<bool> {
    // An empty result means keep waiting, false means the activity is over, true means go on. The
    // end is tested before the pause, so cancelling a paused activity releases the waiting thread.
    if (cancel->load() || a.status != ActivityStatus::Interpreting) return false;
    if (a.agent.paused) return std::nullopt;
    return true;
  });
  // A wait that ends without a result counts as "do not go on".
  return go.value_or(false);
}

void agent_step(AppState& app, const std::string& id, ai::Provider provider,
                const std::string& model) {
  auto copy = app.activities->get_activity(id);
  if (!copy) return;
  // Once commands have run, the shell may have changed folder. After "cd /srv/app" the activity
  // moves there, so scripts, guides and folder context come from the new place. A folder that no
  // longer exists is ignored.
  if (copy->session && !copy->runs.empty() && app.sessions) {
    auto session = app.sessions->get_session(*copy->session);
    if (session && session->cwd && host::is_directory(*session->cwd) &&
        *session->cwd != copy->dir) {
      if (auto moved = set_activity_dir(app, id, *session->cwd)) copy = std::move(moved);
    }
  }
  if (copy->status != ActivityStatus::Interpreting) return;
  // From here on this is the activity's newest step: an older one still waiting for its model
  // can no longer act.
  StepContext context{.app = app,
                      .id = id,
                      .provider = provider,
                      .model = model,
                      .detail = {},
                      .cancel = app.activities->activity_cancel_flag(id),
                      .generation = begin_step_generation(id)};

  const std::string working = copy->working_dir();
  // This snapshot governs the user text; a second one taken below governs limits, tools and system
  // text. A setting changed in between affects only the latter.
  auto first = app.settings->snapshot();
  auto items =
      first.agent.memory && copy->session ? memory_items(app, *copy) : std::vector<MemoryItem>{};
  // The same conditions user_text tests before it uses the guides, applied here so that no file is
  // read for nothing.
  const bool want_guides = first.agent.guides && first.share_project_context &&
                           first.ai_read_access != settings::AiReadAccess::Never;
  std::string guides = want_guides ? guides_text(working) : std::string();
  std::string user = user_text(*copy, {.memory = first.agent.memory,
                                       .memory_items = items,
                                       .guides = first.agent.guides,
                                       .share_project_context = first.share_project_context,
                                       .read_access = first.ai_read_access,
                                       .guides_text = guides});

  auto key = ai::resolve_provider_key(*app.settings, *app.keys, provider, std::nullopt);
  // No request has been made yet, so the activity fails without a detail step.
  if (!key) {
    (void)fail_activity(context, activities::ActivityError::with_provider(key.error(), provider),
                        false);
    return;
  }
  // Only a view: `key` must stay alive until the model call has returned.
  const std::string_view key_text = key->key;
  // The redacted text replaces the original, so the request and the stored "Texto enviado" are the
  // same.
  user = secrets::redact_secrets(user, key_text);

  const auto s = app.settings->snapshot();
  // These counts come from the copy, so limits, tool list and system text of this step agree with
  // each other even if the store moves on.
  const std::uint64_t commands_used = copy->runs.size();
  const std::uint64_t consultations_used = copy->reads.size();
  const std::uint64_t questions_used = copy->clarifications.size();
  // Checked before the call: with a limit of 40, the fortieth call is made and the next step stops
  // here.
  if (copy->agent.calls >= model_call_limit(s.agent.commands, s.agent.reads)) {
    (void)fail_activity(
        context,
        action_failed_error("Límite de pasos alcanzado. Revisa el progreso antes de continuar."),
        false);
    return;
  }
  // Turns false when the last allowed read is stored, and with it go the consultation paragraph
  // and the "continuar" parameter.
  const bool consultations =
      s.ai_read_access != settings::AiReadAccess::Never && consultations_used < s.agent.reads;

  std::vector<std::string> scripts;
  // Without the permission to share, the list stays empty and the step offers no scripts.
  if (s.share_project_context)
    scripts = runtime::blocking([&] { return actions::read_package_json(working); });
  std::vector<catalog::OfferedCommand> saved;
  if (s.share_command_names) saved = visible_saved_commands(s.commands, working);
  const std::string context_text = folder_context_if_shared(s, working);

  auto tools = step_tools({.scripts = scripts,
                           .commands = saved,
                           .consultations = consultations,
                           .has_history = !copy->runs.empty() || !copy->reads.empty(),
                           .has_plan = !copy->agent.plan.empty(),
                           .commands_used = commands_used,
                           .consultations_used = consultations_used,
                           .questions_used = questions_used,
                           .options = &s.agent});

  const std::string shell = activity_shell(app, *copy);
  std::string system =
      secrets::redact_secrets(system_text({.shell = shell,
                                           .consultations = consultations,
                                           .folder_context = context_text,
                                           .commands = s.agent.commands,
                                           .reads = s.agent.reads,
                                           .questions = s.agent.questions,
                                           .autonomy = s.ai_autonomy,
                                           .commands_used = commands_used,
                                           .consultations_used = consultations_used,
                                           .questions_used = questions_used}),
                              key_text);

  const auto started = std::chrono::steady_clock::now();
  // Blocks until the provider answers or fails. What `copy` says may be outdated from here on,
  // which is why the checks below follow.
  auto answer = ai::ask_model({*app.ai, provider, model, key_text, system, user, tools.tools});

  // A pause set during the call holds the answer back until the resume; if the activity ended
  // meanwhile, the answer is dropped.
  if (!wait_while_paused(app, id)) return;
  // Counts the call and reads the revision in one update. The call counts even when it failed or
  // its answer is thrown away next.
  auto revision = app.activities->with_activity(id, [](Activity& a) {
    ++a.agent.calls;
    return a.agent.revision;
  });
  // A copy taken at revision 2 while the store now says 3 means the prompt was out of date. The
  // answer is discarded and a fresh step starts over with a new copy and a new ticket.
  if (!revision || *revision != copy->agent.revision) {
    spawn_agent_step(app.shared_from_this(), id, provider, model, std::chrono::milliseconds(0));
    return;
  }
  // An early exit that spares the work below. It does not replace the guard of the outcome
  // operations, which test again under the store lock.
  if (context.cancel->load()) return;
  auto fresh = app.activities->get_activity(id);
  if (!fresh || fresh->status != ActivityStatus::Interpreting) return;

  // A reference into `context`, so what is filled in here travels along when the context is passed
  // on.
  DetailStep& detail = context.detail;
  detail.kind = activities::StepKind::Ai;
  const std::string display(ai::display_name(provider));
  detail.title = "Interpretación con " + display + " (" + model + ")";
  detail.duration_ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - started)
                                     .count());
  detail.params.push_back(
      {"Proveedor", display + " — " + std::string(ai::provider_vendor(provider))});
  detail.params.push_back({"Modelo", model});
  detail.params.push_back({"Texto enviado", user});
  detail.params.push_back({"Catálogo enviado", join(catalog::tool_names(tools.tools), ", ")});
  if (commands_used > 0)
    detail.params.push_back(
        {"Comandos ya ejecutados",
         std::to_string(commands_used) + " (con el final de la salida de los últimos 5)"});
  if (!tools.scripts.empty())
    detail.params.push_back({"Nombres de scripts en el catálogo", join(tools.scripts, ", ")});
  if (!tools.commands.empty()) {
    std::vector<std::string> titles;
    for (const auto& c : tools.commands) titles.push_back(c.title);
    detail.params.push_back({"Nombres de comandos guardados en el catálogo", join(titles, ", ")});
  }
  if (!context_text.empty()) detail.params.push_back({"Contexto de la carpeta", context_text});

  // Here a request was sent, so the failure keeps the detail step with its address, status and
  // error.
  if (!answer) {
    const auto& error = answer.error();
    detail.operation = "POST " + error.url;
    if (error.status) detail.params.push_back({"Estado HTTP", std::to_string(*error.status)});
    detail.error = error.detail ? *error.detail : error.message;
    (void)fail_activity(context, activities::ActivityError::with_provider(error, provider), true);
    return;
  }
  detail.operation = "POST " + answer->url;
  detail.params.push_back({"Estado HTTP", std::to_string(answer->status)});
  // Stored before validation, so a reply that is then refused can still be read in the activity's
  // details.
  detail.output = answer->raw;

  // Checked against the very catalogue that was sent, not against a list built anew, which
  // settings changed meanwhile could make different.
  auto decision = validate_tool_call(tools, answer->reply);
  if (!decision) {
    detail.error = decision.error();
    (void)fail_activity(context,
                        {.kind = activities::ErrorKind::InvalidResponse,
                         .message = ai::provider_error_message(
                             activities::ErrorKind::InvalidResponse, provider, model, 200),
                         .status = answer->status,
                         .provider = provider,
                         .detail = decision.error()},
                        true);
    return;
  }
  // Context, reply, decision and copy are moved out and must not be used after this. `seen` is the
  // copy the prompt was built from, not the newer `fresh`, so the decision is weighed against what
  // the model was shown.
  apply_decision({.context = std::move(context),
                  .consultations = consultations,
                  .reply = std::move(answer->reply),
                  .decision = std::move(*decision),
                  .seen = std::move(*copy)});
}

}  // namespace tevask::engine
