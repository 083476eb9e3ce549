/*
 * Turns a block's staged changes into a suggested commit message. The prompt is built from the
 * stored status, redacted together with the system text, and sent with one tool whose single
 * argument is the message. The reply is then reduced to one clean line, whether the model called
 * the tool or answered in plain text. Each step that fails ends the request with a Spanish error.
 */
#include "project/commit_message.hpp"

#include "ai/keys.hpp"
#include "ai/provider_settings.hpp"
#include "base/text.hpp"
#include "project/blocks.hpp"
#include "secrets/redact.hpp"

namespace tevask::project {
namespace {

// The property name "mensaje" must match the key commit_message_from looks up, and the tool name
// must match the one the system text tells the model to use.
ai::AiTool make_tool() {
  Json mensaje = Json::object();
  mensaje["type"] = "string";
  mensaje["description"] = "Mensaje breve en español, una línea, máximo 72 caracteres.";
  Json properties = Json::object();
  properties["mensaje"] = std::move(mensaje);
  Json parameters = Json::object();
  parameters["type"] = "object";
  parameters["properties"] = std::move(properties);
  parameters["required"] = Json::array({"mensaje"});
  parameters["additionalProperties"] = false;
  return {"proponer_mensaje", "Propone el mensaje del commit.", std::move(parameters)};
}

}  // namespace

const ai::AiTool& commit_message_tool() {
  // Built on the first call and shared afterwards, so callers get a reference that stays valid.
  static const ai::AiTool tool = make_tool();
  return tool;
}

std::string_view commit_message_system() {
  return "Eres el asistente de Tevask. A partir de la lista de archivos cambiados (no tienes su "
         "contenido), propón con proponer_mensaje un mensaje de commit breve en español, en una "
         "línea, que diga qué se ha cambiado.";
}

std::string commit_message_prompt(const activities::GitRepoStatus& status) {
  std::string out = "Archivos preparados:\n";
  // With 200 staged files only the first 80 are listed, and the text does not mention the other
  // 120.
  std::size_t n = std::min(status.staged.size(), kCommitPromptChanges);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += '\n';
    out += status.staged[i].label + " " + status.staged[i].path;
  }
  return out;
}

// A reply of `"Añade pruebas"`, a line break and `Más detalle` is cut at the break, trimmed and
// stripped of its quotes, giving `Añade pruebas`. `candidate` only views text inside `reply`, so
// the result is copied out at the end. A reply that starts with a line break gives the empty text.
std::string commit_message_from(const ai::AiReply& reply) {
  std::string_view candidate;
  if (const auto* tool = std::get_if<ai::ToolReply>(&reply)) {
    const Json& args = tool->arguments;
    if (args.is_object()) {
      auto it = args.find("mensaje");
      // Arguments of the wrong shape leave `candidate` empty instead of throwing, and the caller
      // reports that as no message.
      if (it != args.end() && it->is_string()) candidate = it->get_ref<const std::string&>();
    }
  } else {
    candidate = std::get<ai::TextReply>(reply).text;
  }
  auto line = candidate.substr(0, candidate.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  line = text::trim(line);
  while (line.starts_with('"')) line.remove_prefix(1);
  while (line.ends_with('"')) line.remove_suffix(1);
  return std::string(text::first_chars(line, kSuggestionChars));
}

Result<std::string> suggest_commit_message(const CommitMessageDeps& deps, std::string_view id,
                                           ai::Provider provider, const std::string& model) {
  auto block = block_repository(deps.activities, id);
  if (!block) return fail(std::move(block.error()));
  // The block and the model are checked before the key is resolved, so a request that cannot go
  // ahead never loads it.
  if (block->status.staged.empty()) return fail("Prepara antes los archivos que quieres guardar.");
  if (!ai::model_allowed(deps.ai, deps.keys, model))
    return fail("Ese identificador de modelo no es válido.");
  std::string user = commit_message_prompt(block->status);

  auto key = ai::resolve_provider_key(deps.settings, deps.keys, provider, std::nullopt);
  if (!key) return fail(std::move(key.error().message));
  // Paths are the user's own text: a key pasted into a file name must not leave for a provider.
  user = secrets::redact_secrets(user, key->key);
  std::string system = secrets::redact_secrets(commit_message_system(), key->key);
  std::vector<ai::AiTool> tools{commit_message_tool()};
  auto answer =
      ai::ask_model({deps.ai, provider, text::trim(model), key->key, system, user, tools});
  // The call above still needs the key, so it is wiped only now, yet before the reply is checked,
  // so that a failed call wipes it too.
  secrets::wipe(key->key);
  if (!answer) return fail(std::move(answer.error().message));

  auto message = commit_message_from(answer->reply);
  if (message.empty()) return fail("La IA no propuso ningún mensaje.");
  return message;
}

}  // namespace tevask::project
