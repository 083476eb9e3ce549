/*
 * Turns a failed run into a new activity that explains it, with a corrected command when the model
 * gives a usable one. explain_failure checks the run, creates the activity as Interpreting and
 * returns without waiting; explain_failure_task redacts the text, asks the model and records the
 * answer. The task reads its folder back from the activity, so that must be filled in before the
 * task is spawned. After the model call the status and the cancel flag are read again, since
 * either may have changed meanwhile. A fix then goes through the same validation and dispatch as a
 * proposed command.
 */
#include "engine/agent/explain.hpp"

#include <chrono>
#include <utility>
#include <vector>

#include "agent/tool.hpp"
#include "ai/descriptors.hpp"
#include "ai/keys.hpp"
#include "ai/provider_settings.hpp"
#include "ai/request.hpp"
#include "app/state.hpp"
#include "base/runtime.hpp"
#include "base/text.hpp"
#include "engine/agent/dispatch.hpp"
#include "engine/agent/folder_context.hpp"
#include "engine/agent/outcomes.hpp"
#include "engine/agent/step.hpp"
#include "engine/runs/attachment.hpp"
#include "engine/runs/typing.hpp"
#include "platform/shells.hpp"
#include "policy/command_text.hpp"
#include "secrets/key_store.hpp"
#include "secrets/redact.hpp"

namespace tevask::engine {
namespace {

using activities::Action;
using activities::Activity;
using activities::ActivityError;
using activities::ActivityStatus;
using activities::DetailStep;

// Longer text is cut to these limits, not refused.
constexpr std::size_t kExplanationChars = 1200;
constexpr std::size_t kFixTitleChars = 60;

// Only the explanation is required, so the model may leave out the command and the title; the task
// accepts both as empty.
ai::AiTool explain_tool() {
  Json props = Json::object();
  props["explicacion"] = {{"type", "string"},
                          {"description", "Por qué ha fallado y qué hacer, en español sencillo."}};
  props["comando_corregido"] = {{"type", "string"},
                                {"description", "Comando corregido en una línea, o vacío."}};
  props["titulo"] = {{"type", "string"},
                     {"description", "Título corto del arreglo (máximo 5 palabras)."}};
  Json params = Json::object();
  params["type"] = "object";
  params["properties"] = std::move(props);
  params["required"] = Json::array({"explicacion"});
  params["additionalProperties"] = false;
  return {"explicar_error",
          "Explica por qué ha fallado el comando y, si procede, propone el comando corregido.",
          std::move(params)};
}

// The context heading is added only when there is a context, so the model is not told of one that
// is missing.
std::string system_text(std::string_view shell, std::string_view context) {
  std::string out =
      "Eres el asistente de Tevask, una terminal visual para personas que no usan la consola. "
      "Te pasan un comando que ha fallado, su código de salida y las últimas líneas de su "
      "salida. Sistema: Linux. Shell: ";
  out += shell;
  out +=
      ". Llama siempre a explicar_error con: 'explicacion', en español sencillo y como mucho "
      "tres frases, de por qué ha fallado y qué hacer; y, si hay un arreglo claro con un "
      "comando, 'comando_corregido' (una sola línea para esa shell, sin pedir datos por "
      "teclado, nunca destructivo) y un 'titulo' corto. Si el arreglo no es un comando (falta "
      "instalar algo, un archivo no existe…), deja 'comando_corregido' vacío.";
  if (!context.empty())
    (out += "\n\nContexto de la carpeta (sin contenido de archivos):\n") += context;
  return out;
}

// Closes the activity as Failed and keeps the step that led there, so its details still show the
// prepared text when no answer came.
void fail_explanation(AppState& app, const std::string& id, ActivityError error, DetailStep step) {
  (void)app.activities->update_activity(id, [&](Activity& a) {
    a.status = ActivityStatus::Failed;
    a.finished_at = activities::now_ms();
    a.title = "No se pudo analizar el error";
    a.error = std::move(error);
    a.details.push_back(std::move(step));
  });
}

// True when it changed the activity; a cancel or any other status wins over the answer.
bool apply_explanation(AppState& app, const std::string& id, std::string explanation,
                       const std::optional<Action>& fix, DetailStep step, ai::Provider provider,
                       const std::string& model) {
  auto cancel = app.activities->activity_cancel_flag(id);
  auto r = app.activities->try_update_activity(id, [&](Activity& a) -> Result<void> {
    // Refusing before the first move keeps a late answer from touching an activity that was
    // cancelled or has moved on.
    if (a.status != ActivityStatus::Interpreting || cancel->load()) return fail("stop");
    a.details.push_back(std::move(step));
    a.attempts.push_back({.provider = provider,
                          .model = model,
                          .at = activities::now_ms(),
                          .ok = true,
                          .message = std::nullopt});
    a.message = std::move(explanation);
    // With a fix the status stays Interpreting, because dispatch_proposal has yet to start the
    // command or hold it for confirmation. Without one nothing follows, so the activity ends here
    // as Succeeded.
    if (fix) {
      a.action = *fix;
      a.title = action_title(*fix);
    } else {
      a.status = ActivityStatus::Succeeded;
      a.finished_at = activities::now_ms();
      a.title = "Por qué ha fallado";
    }
    return {};
  });
  return r.has_value();
}

}  // namespace

Result<Activity> explain_failure(AppState& app, std::string_view id, std::uint64_t run,
                                 ai::Provider provider, std::string_view model) {
  auto failed = app.activities->get_activity(id);
  if (!failed) return fail("Ese bloque ya no existe.");
  // run is a zero-based index: with two runs recorded, 0 and 1 pass and 2 is refused.
  if (run >= failed->runs.size()) return fail("Ese comando ya no está en el bloque.");
  const auto& r = failed->runs[run];
  // A run still going, or one without an exit code, has no known failure to explain. Exit codes 1
  // or 127 pass; 0 does not.
  if (r.running || !r.exit_code || *r.exit_code == 0) return fail("Ese comando no ha fallado.");
  if (!ai::model_allowed(*app.ai, *app.keys, model))
    return fail("Ese identificador de modelo no es válido.");
  // This first redaction comes before the text is stored on the activity or handed to the task.
  // The provider's key is not resolved yet, so a second pass waits for the task.
  std::string text = secrets::redact_secrets(attachment_text(r.command, r.exit_code, r.output));
  const std::string trimmed(text::trim(model));
  auto created =
      app.activities->create_activity(failed->folder, activities::Origin::ai(provider, trimmed),
                                      "¿Por qué ha fallado «" + r.command + "»?", std::nullopt,
                                      ActivityStatus::Interpreting, "Analizando el error");
  if (!created) return fail(std::move(created.error()));
  const std::string dir = failed->dir.empty() ? failed->folder : failed->dir;
  // The task takes its working folder from the activity, so dir is written before the spawn;
  // written after it, the task could read the activity without it.
  auto marked = app.activities->update_activity(created->id, [&](Activity& a) {
    a.explain = text;
    a.dir = dir;
    a.session = failed->session;
    a.session_number = failed->session_number;
  });
  spawn_explain_failure(app.shared_from_this(), created->id, std::move(text), provider, trimmed);
  // If that update failed the caller still gets the activity as it was created; the task has been
  // started in both cases.
  return marked ? std::move(*marked) : std::move(*created);
}

// The closure owns everything it uses, and its shared pointer keeps the app alive until the task
// ends. The references the task receives point into that closure.
void spawn_explain_failure(std::shared_ptr<AppState> app, std::string id, std::string text,
                           ai::Provider provider, std::string model) {
  runtime::spawn_waiting(
      "explain-failure",
      [app = std::move(app), id = std::move(id), text = std::move(text), provider,
       model = std::move(model)] { explain_failure_task(*app, id, text, provider, model); });
}

void explain_failure_task(AppState& app, const std::string& id, const std::string& text,
                          ai::Provider provider, const std::string& model) {
  const std::string display(ai::display_name(provider));
  DetailStep step;
  step.kind = activities::StepKind::Ai;
  step.title = "Explicación con " + display + " (" + model + ")";
  step.params.push_back(
      {"Proveedor", display + " — " + std::string(ai::provider_vendor(provider))});
  step.params.push_back({"Modelo", model});
  // This is the third parameter, index 2, and is overwritten below by position once the key is
  // known. Inserting another one above it means changing that index too.
  step.params.push_back({"Texto enviado", text});
  step.params.push_back({"Salida adjunta", "El comando y las últimas líneas de su salida"});

  auto key = ai::resolve_provider_key(*app.settings, *app.keys, provider, std::nullopt);
  // Without a key there is no call: the activity fails here, with the provider attached to the
  // error.
  if (!key) {
    fail_explanation(app, id, ActivityError::with_provider(key.error(), provider), std::move(step));
    return;
  }
  // The second pass knows the key the call carries, which the first could not.
  const std::string user = secrets::redact_secrets(text, key->key);
  // The details must show the text as it is sent, after both passes.
  step.params[2].value = user;

  auto copy = app.activities->get_activity(id);
  // If the activity is gone, the empty folder gives no context and the shell falls back to the
  // platform's name; the check after the call then drops the answer.
  const std::string folder = copy ? copy->working_dir() : std::string();
  // Names from the folder reach the system text: they leave, like the user text, without a key.
  const std::string context =
      secrets::redact_secrets(folder_context_if_shared(app.settings->snapshot(), folder), key->key);
  if (!context.empty()) step.params.push_back({"Contexto de la carpeta", context});

  const std::string shell = copy ? activity_shell(app, *copy) : platform::shell_display_name();
  const std::string system = system_text(shell, context);
  const std::vector<ai::AiTool> tools{explain_tool()};
  const auto started = std::chrono::steady_clock::now();
  auto answer = ai::ask_model({*app.ai, provider, model, key->key, system, user, tools});
  // The key's last use is the call just above, so it is wiped here, before any of the branches
  // below can return.
  secrets::wipe(key->key);
  step.duration_ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - started)
                                     .count());

  // The model call may take long. An activity cancelled, removed or moved on during it gets
  // neither the answer nor the error.
  if (app.activities->activity_cancel_flag(id)->load()) return;
  auto fresh = app.activities->get_activity(id);
  if (!fresh || fresh->status != ActivityStatus::Interpreting) return;

  if (!answer) {
    const auto& e = answer.error();
    // The step keeps the detailed text when there is one, while the activity's error is built from
    // the whole provider error.
    step.error = e.detail ? *e.detail : e.message;
    fail_explanation(app, id, ActivityError::with_provider(e, provider), std::move(step));
    return;
  }
  step.operation = "POST " + answer->url;
  step.params.push_back({"Estado HTTP", std::to_string(answer->status)});

  std::string explanation;
  std::string command;
  std::string title;
  // A model may answer in prose although it was given a tool. That text is taken as the
  // explanation, with command and title left empty.
  if (const auto* t = std::get_if<ai::TextReply>(&answer->reply)) {
    explanation = std::string(text::trim(t->text));
  } else {
    const auto& call = std::get<ai::ToolReply>(answer->reply);
    explanation = std::string(agent::trimmed_arg(call.arguments, "explicacion"));
    command = std::string(agent::trimmed_arg(call.arguments, "comando_corregido"));
    title = std::string(agent::trimmed_arg(call.arguments, "titulo"));
  }
  // The explanation is the one part that must be there: a reply holding only a command still ends
  // as a failure.
  if (explanation.empty()) {
    fail_explanation(app, id, action_failed_error("La IA no devolvió ninguna explicación."),
                     std::move(step));
    return;
  }
  explanation = std::string(text::first_chars(explanation, kExplanationChars));

  // A fix is typed into the terminal: it passes every rule a proposed command does, and one
  // it fails is dropped without a word (the explanation still counts).
  std::optional<Action> fix;
  // The title is cut to 60 characters, and an empty one gets a default, so the action always has a
  // title to show.
  if (auto accepted = policy::validate_proposed_command(command))
    fix = Action::exec(std::move(*accepted),
                       title.empty() ? std::string("Arreglo propuesto")
                                     : std::string(text::first_chars(title, kFixTitleChars)));
  // The answer is recorded first and the fix dispatched only if that took effect; otherwise a
  // cancel landing just before would be followed by a new command. No verdict is passed, so
  // dispatch_proposal judges the command itself.
  if (apply_explanation(app, id, std::move(explanation), fix, std::move(step), provider, model) &&
      fix)
    dispatch_proposal(app, id, *fix);
}

}  // namespace tevask::engine
