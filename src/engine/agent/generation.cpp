/*
 * Puts a single question to a model and turns the reply into a value, without touching any
 * activity. generate_command checks its input, resolves the key, builds a redacted prompt, offers
 * two tools and passes the reply to read_generation; write then turns the outcome into JSON.
 * probe_agent takes a similar route with one tool and a random code the model must echo. In both,
 * the key has to stay intact until ask_model returns and is wiped right after, before the answer
 * is examined.
 */
#include "engine/agent/generation.hpp"

#include <array>
#include <utility>
#include <vector>

#include "agent/tool.hpp"
#include "ai/http.hpp"
#include "ai/keys.hpp"
#include "ai/provider_settings.hpp"
#include "ai/request.hpp"
#include "app/state.hpp"
#include "base/ids.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "engine/agent/explain.hpp"
#include "engine/agent/folder_context.hpp"
#include "platform/shells.hpp"
#include "secrets/key_store.hpp"
#include "secrets/redact.hpp"

namespace tevask::engine {
namespace {

using activities::ActivityError;
using ai::ErrorKind;

constexpr std::size_t kQuestionChars = 400;
// Applied by read_generation, because the four-word limit on titles is only asked for in the
// prompt and nothing forces the model to keep it.
constexpr std::size_t kTitleChars = 60;

constexpr std::array<json::Field<GeneratedCommand>, 6> kCommandFields{{
    json::written<&GeneratedCommand::title>("title"),
    json::written<&GeneratedCommand::command>("command"),
    json::written<&GeneratedCommand::explanation>("explanation"),
    json::written<&GeneratedCommand::destructive>("destructive"),
    json::named<&GeneratedCommand::provider, &ai::provider_id>("provider",
                                                               json::Presence::Required),
    json::written<&GeneratedCommand::model>("model"),
}};
constexpr std::array<json::Field<GenerationQuestion>, 3> kQuestionFields{{
    json::written<&GenerationQuestion::question>("question"),
    json::named<&GenerationQuestion::provider, &ai::provider_id>("provider",
                                                                 json::Presence::Required),
    json::written<&GenerationQuestion::model>("model"),
}};
constexpr std::array<json::Field<GenerationFailed>, 1> kFailedFields{{
    json::written<&GenerationFailed::error>("error"),
}};

// Writes kind first and then the table's fields into the same object, so a question becomes
// {"kind": "clarify", "question": …, "provider": …, "model": …}.
template <class R, std::size_t N>
void tagged(json::Writer& w, std::string_view kind, const R& r,
            const std::array<json::Field<R>, N>& fields) {
  w.begin_object();
  w.text("kind", kind);
  json::write_fields(w, r, std::span<const json::Field<R>>(fields));
  w.end_object();
}

// For refusals decided before any provider is called, so status, provider and detail stay empty.
GenerationFailed failed(std::string message) {
  return {{.kind = ErrorKind::ActionFailed,
           .message = std::move(message),
           .status = std::nullopt,
           .provider = std::nullopt,
           .detail = std::nullopt}};
}

// For a reply that arrived but can't be used. ask_model has succeeded by then, so the status is
// fixed at 200 and the detail says what was wrong with the content.
GenerationFailed invalid(ai::Provider provider, std::string_view model, std::string detail) {
  return {{.kind = ErrorKind::InvalidResponse,
           .message = ai::provider_error_message(ErrorKind::InvalidResponse, provider, model, 200),
           .status = 200,
           .provider = provider,
           .detail = std::move(detail)}};
}

// Admits no keys beyond the given properties. A property left out of required is optional, so
// whoever reads the arguments has to cope with its absence.
Json object_schema(Json properties, std::vector<std::string> required) {
  Json params = Json::object();
  params["type"] = "object";
  params["properties"] = std::move(properties);
  params["required"] = std::move(required);
  params["additionalProperties"] = false;
  return params;
}

// The two ways the model may answer. peligroso is described but not required, so read_generation
// takes a call without it as not destructive. Tool and argument names must match the strings
// read_generation looks up; renaming them on one side only turns good replies into invalid ones.
std::vector<ai::AiTool> generation_tools() {
  Json propose = Json::object();
  propose["titulo"] = {{"type", "string"}, {"description", "Título corto para el botón."}};
  propose["comando"] = {{"type", "string"},
                        {"description", "Comando en una sola línea para la shell indicada."}};
  propose["explicacion"] = {{"type", "string"},
                            {"description", "Qué hace, en una frase en español."}};
  propose["peligroso"] = {
      {"type", "boolean"},
      {"description",
       "true si el comando borra, sobrescribe, publica o hace algo que no se puede deshacer."}};
  Json ask = Json::object();
  ask["pregunta"] = {{"type", "string"}, {"description", "Pregunta breve en español."}};
  return {{"proponer_comando", "Propone el comando que se guardará en la barra lateral de Tevask.",
           object_schema(std::move(propose), {"titulo", "comando", "explicacion"})},
          {"pedir_aclaracion", "Pide una aclaración si falta un dato imprescindible.",
           object_schema(std::move(ask), {"pregunta"})}};
}

std::string generation_system_text(std::string_view shell, std::string_view context) {
  std::string out =
      "Eres el asistente de Tevask, una terminal visual. El usuario describe en español una "
      "tarea que quiere repetir a menudo y tú propones UN comando para guardarlo y ejecutarlo "
      "con un clic. Sistema: Linux. Shell: ";
  out += shell;
  out +=
      ". El comando se ejecuta en la carpeta activa del usuario, sin interacción (no puede "
      "pedir datos por teclado). Reglas:\n- Llama siempre a una herramienta; no respondas con "
      "texto libre.\n- proponer_comando: 'comando' en una sola línea válido para ";
  out += shell;
  out +=
      " (encadena con ';' si hace falta), 'titulo' corto (máximo 4 palabras) y 'explicacion' de "
      "una frase en español.\n- No propongas comandos destructivos (borrar, formatear, forzar "
      "push…) salvo que el usuario lo pida explícitamente; si lo pide, dilo claramente en la "
      "explicación y marca 'peligroso' como true.\n- Si falta un dato imprescindible, usa "
      "pedir_aclaracion con una pregunta breve.";
  // An empty context drops the heading too, so the model never sees a section with nothing under
  // it.
  if (!context.empty())
    (out += "\n\nContexto de la carpeta (sin contenido de archivos):\n") += context;
  return out;
}

// Sorts the reply into a command, a question or an invalid response. Blank text and unknown tool
// names fall through to the last return, which puts the reply's debug text in the detail.
Generation read_generation(const ai::AiReply& reply, ai::Provider provider,
                           const std::string& model) {
  if (const auto* t = std::get_if<ai::TextReply>(&reply)) {
    auto question = text::trim(t->text);
    // Text is taken as a question even though the prompt asks for a tool call. Blank text is not,
    // as it would leave the user nothing to answer.
    if (!question.empty())
      return GenerationQuestion{std::string(text::first_chars(question, kQuestionChars)), provider,
                                model};
  } else {
    const auto& call = std::get<ai::ToolReply>(reply);
    const Json& args = call.arguments;
    if (call.name == "proponer_comando") {
      std::string command = std::string(agent::trimmed_arg(args, "comando"));
      // The command has no fallback, since without it there is nothing to save; a blank title
      // merely becomes "Comando".
      if (command.empty()) return invalid(provider, model, "La propuesta llegó sin comando.");
      std::string title = std::string(agent::trimmed_arg(args, "titulo"));
      if (title.empty()) title = "Comando";
      // Only a real JSON true counts: a missing key or the string "true" gives false. Each test
      // protects the next, because the lookup needs an object holding that key and get<bool>
      // throws on another type.
      const bool destructive = args.is_object() && args.contains("peligroso") &&
                               args["peligroso"].is_boolean() && args["peligroso"].get<bool>();
      return GeneratedCommand{.title = std::string(text::first_chars(title, kTitleChars)),
                              .command = std::move(command),
                              .explanation = std::string(agent::trimmed_arg(args, "explicacion")),
                              .destructive = destructive,
                              .provider = provider,
                              .model = model};
    }
    if (call.name == "pedir_aclaracion") {
      // A call without a string pregunta still becomes a question, with stock wording, since
      // choosing this tool already says that something is missing.
      const bool given =
          args.is_object() && args.contains("pregunta") && args["pregunta"].is_string();
      return GenerationQuestion{
          given ? args["pregunta"].get<std::string>() : std::string("¿Puedes dar más detalles?"),
          provider, model};
    }
  }
  return invalid(provider, model, "Respuesta inesperada: " + ai::debug_text(reply));
}

ai::AiTool probe_tool() {
  Json props = Json::object();
  props["codigo"] = {{"type", "string"}};
  return {"comprobar", "Devuelve el código solicitado sin ejecutarlo.",
          object_schema(std::move(props), {"codigo"})};
}

}  // namespace

// The last branch calls std::get untested, so a new alternative in Generation needs its own branch
// before it, or std::get throws.
void write(json::Writer& w, const Generation& g) {
  if (const auto* c = std::get_if<GeneratedCommand>(&g))
    tagged(w, "command", *c, kCommandFields);
  else if (const auto* q = std::get_if<GenerationQuestion>(&g))
    tagged(w, "clarify", *q, kQuestionFields);
  else
    tagged(w, "failed", std::get<GenerationFailed>(g), kFailedFields);
}

Generation generate_command(AppState& app, ai::Provider provider, std::string_view model,
                            std::string_view description,
                            const std::optional<std::string>& folder) {
  const auto wanted = text::trim(description);
  if (wanted.empty()) return failed("Describe qué quieres que haga el comando.");
  if (!ai::model_allowed(*app.ai, *app.keys, model))
    return failed("Ese identificador de modelo no es válido.");
  // The description and model are checked first, so those refusals return with no key in memory to
  // wipe.
  auto key = ai::resolve_provider_key(*app.settings, *app.keys, provider, std::nullopt);
  if (!key) return GenerationFailed{ActivityError::with_provider(key.error(), provider)};
  const std::string trimmed(text::trim(model));
  const std::string context =
      folder ? folder_context_if_shared(app.settings->snapshot(), *folder) : std::string();
  // Whatever the user pasted into the description leaves the machine only without the key.
  const std::string user = secrets::redact_secrets(wanted, key->key);
  // The folder context is part of this text, so it is redacted against the same key as the
  // description.
  const std::string system = secrets::redact_secrets(
      generation_system_text(platform::shell_display_name(), context), key->key);
  const auto tools = generation_tools();
  auto answer = ai::ask_model({*app.ai, provider, trimmed, key->key, system, user, tools});
  secrets::wipe(key->key);
  if (!answer) return GenerationFailed{ActivityError::with_provider(answer.error(), provider)};
  return read_generation(answer->reply, provider, trimmed);
}

// Tests for a tool call by asking for one with a code the model can't know beforehand. Success
// carries no value: it means that both the tool name and the argument matched.
Result<void> probe_agent(AppState& app, ai::Provider provider, std::string_view model,
                         std::optional<std::string_view> typed_key) {
  if (!ai::is_valid_model_id(model)) return fail("Modelo no válido.");
  auto key = ai::resolve_provider_key(*app.settings, *app.keys, provider, typed_key);
  if (!key) return fail(std::move(key.error().message));
  auto uuid = uuid_v4_simple();
  if (!uuid) {
    // The key is already resolved here and this return skips the wipe after the call, so it needs
    // its own.
    secrets::wipe(key->key);
    return fail(std::move(uuid.error()));
  }
  // Fresh for each probe, so an argument the model makes up won't match. A UUID starting
  // 3f2a9c01b7 gives the code 3f2a9c01.
  const std::string code = uuid->substr(0, 8);
  const std::string user = "Llama a comprobar con codigo igual a " + code + ".";
  const std::vector<ai::AiTool> tools{probe_tool()};
  auto answer = ai::ask_model(
      {*app.ai, provider, model, key->key, "Usa la función comprobar una vez.", user, tools});
  secrets::wipe(key->key);
  if (!answer) return fail(std::move(answer.error().message));
  const auto* call = std::get_if<ai::ToolReply>(&answer->reply);
  // A text reply leaves call null and stops at the first test. The later order matters too, as
  // get_ref needs a string. The comparison is exact, so a code with added spaces fails.
  const bool right = call && call->name == "comprobar" && call->arguments.is_object() &&
                     call->arguments.contains("codigo") && call->arguments["codigo"].is_string() &&
                     call->arguments["codigo"].get_ref<const std::string&>() == code;
  if (!right) return fail("El modelo no devolvió la llamada de herramienta esperada.");
  return {};
}

}  // namespace tevask::engine
