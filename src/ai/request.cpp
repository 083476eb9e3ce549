/*
 * Sends one question to the chosen provider and turns its reply into either a text or a tool call.
 * `ask_model` calls `ask_provider`, which builds the address, headers and body, posts them, and
 * repeats the request with fewer options if the provider refuses the effort level or the forced
 * tool mode. `finish` then hands the JSON to the reader for that format. Each reader looks for a
 * tool call first and falls back to text; a reply with neither is an error. The key is redacted
 * from the answer last.
 */
#include "ai/request.hpp"

#include "ai/formats.hpp"
#include "ai/http.hpp"
#include "base/json_writer.hpp"
#include "base/text.hpp"
#include "secrets/redact.hpp"

namespace tevask::ai {
namespace {

using Reading = std::expected<AiReply, std::string>;

// A member looked up in anything but an object counts as missing.
const Json* member(const Json& v, std::string_view name) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(name);
  return it == v.end() ? nullptr : &*it;
}
// Gives null when any step is missing, such as "/candidates/0" on an empty array. The result
// points into `v`, so `v` must outlive it.
const Json* at_pointer(const Json& v, const char* pointer) {
  auto ptr = Json::json_pointer(pointer);
  // contains() throws on an array index that is not a number; our pointers have none such.
  return v.contains(ptr) ? &v[ptr] : nullptr;
}
bool is_type(const Json& v, std::string_view type) {
  const Json* t = member(v, "type");
  return t != nullptr && t->is_string() && t->get_ref<const std::string&>() == type;
}
// A member that is present but null or a number also gives the fallback.
std::string string_or(const Json* v, std::string_view fallback) {
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string(fallback);
}
bool blank(std::string_view s) {
  return text::trim(s).empty();
}

// Missing or blank is null; another string must parse; any other value is taken as it is.
std::expected<Json, std::string> read_arguments(const Json* arguments) {
  if (arguments == nullptr) return Json(nullptr);
  // Some replies may carry the arguments as an object instead of JSON text; that value is copied
  // without parsing.
  if (!arguments->is_string()) return *arguments;
  const auto& s = arguments->get_ref<const std::string&>();
  if (blank(s)) return Json(nullptr);
  // A repeated member is accepted and its last value kept: {"a":1,"a":2} reads as a = 2.
  auto parsed = json::parse(s, json::Duplicates::KeepLast);
  if (!parsed) return std::unexpected(parsed.error());
  return std::move(*parsed);
}

// Makes two passes over "output", so a function call is found even when a message stands before
// it.
Reading read_responses(const Json& reply, Provider provider) {
  const Json* output = member(reply, "output");
  if (output == nullptr || !output->is_array())
    return std::unexpected("La respuesta no contiene «output».");
  for (const auto& item : *output) {
    // The first function call decides the result: later ones are not read, and if it has no name
    // or its arguments do not parse, the reply is an error even when text is present.
    if (!is_type(item, "function_call")) continue;
    const Json* name = member(item, "name");
    if (name == nullptr || !name->is_string())
      return std::unexpected("Llamada a función sin nombre.");
    auto arguments = read_arguments(member(item, "arguments"));
    if (!arguments)
      return std::unexpected(bad_arguments_message(display_name(provider), arguments.error()));
    return ToolReply{name->get<std::string>(), std::move(*arguments)};
  }
  std::string text;
  for (const auto& item : *output) {
    const Json* content = member(item, "content");
    if (!is_type(item, "message") || content == nullptr || !content->is_array()) continue;
    // Parts are joined with nothing between them. The part's own type is not tested; a string
    // "text" member is enough.
    for (const auto& part : *content)
      if (const Json* t = member(part, "text"); t != nullptr && t->is_string())
        text += t->get_ref<const std::string&>();
  }
  // Trimming is only for the test; the text is passed on with its white space.
  if (!blank(text)) return TextReply{std::move(text)};
  return std::unexpected(std::string(display_name(provider)) +
                         " no devolvió ninguna acción (status: " +
                         string_or(member(reply, "status"), "desconocido") + ").");
}

// Follows the same two passes as `read_responses`, but "input" is taken as the JSON value it
// already is, so there is no parse step that could fail.
Reading read_anthropic(const Json& reply) {
  const Json* content = member(reply, "content");
  if (content == nullptr || !content->is_array())
    return std::unexpected("La respuesta no contiene «content».");
  for (const auto& block : *content) {
    if (!is_type(block, "tool_use")) continue;
    const Json* name = member(block, "name");
    if (name == nullptr || !name->is_string()) return std::unexpected("Herramienta sin nombre.");
    const Json* input = member(block, "input");
    return ToolReply{name->get<std::string>(), input != nullptr ? *input : Json(nullptr)};
  }
  std::string text;
  for (const auto& block : *content)
    if (const Json* t = member(block, "text");
        is_type(block, "text") && t != nullptr && t->is_string())
      text += t->get_ref<const std::string&>();
  if (!blank(text)) return TextReply{std::move(text)};
  return std::unexpected("Claude no devolvió ninguna acción (stop_reason: " +
                         string_or(member(reply, "stop_reason"), "desconocido") + ").");
}

Reading read_gemini(const Json& reply) {
  // Looked at before the candidates, because a blocked prompt can come back without any, and the
  // block reason tells the user more than a missing candidate.
  if (const Json* reason = at_pointer(reply, "/promptFeedback/blockReason");
      reason != nullptr && reason->is_string())
    return std::unexpected("Gemini bloqueó la petición (" + reason->get<std::string>() + ").");
  const Json* candidate = at_pointer(reply, "/candidates/0");
  if (candidate == nullptr) return std::unexpected("La respuesta no contiene candidatos.");
  const Json* parts = at_pointer(*candidate, "/content/parts");
  // Declared outside the `if` because `parts` may point at it until the function returns. A
  // candidate without parts thus passes both loops and ends in the last error, which names its
  // finishReason.
  const Json empty = Json::array();
  if (parts == nullptr || !parts->is_array()) parts = &empty;
  for (const auto& part : *parts) {
    const Json* call = member(part, "functionCall");
    if (call == nullptr) continue;
    const Json* name = member(*call, "name");
    if (name == nullptr || !name->is_string())
      return std::unexpected("Llamada a función sin nombre.");
    const Json* args = member(*call, "args");
    return ToolReply{name->get<std::string>(), args != nullptr ? *args : Json(nullptr)};
  }
  std::string text;
  for (const auto& part : *parts) {
    if (!part.is_object()) continue;
    // Parts marked as the model's thinking are left out of the answer. An absent mark or `false`
    // keeps the part.
    if (const Json* thought = member(part, "thought"); thought != nullptr && *thought == true)
      continue;
    if (const Json* t = member(part, "text"); t != nullptr && t->is_string())
      text += t->get_ref<const std::string&>();
  }
  if (!blank(text)) return TextReply{std::move(text)};
  return std::unexpected("Gemini no devolvió ninguna acción (finishReason: " +
                         string_or(member(*candidate, "finishReason"), "desconocido") + ").");
}

// Reads only the first choice and, within it, only the first tool call. Unlike the other readers,
// it returns the text trimmed.
Reading read_chat(const Json& reply) {
  const Json* message = at_pointer(reply, "/choices/0/message");
  if (message == nullptr) return std::unexpected("La respuesta no contiene «choices».");
  if (const Json* function = at_pointer(*message, "/tool_calls/0/function")) {
    const Json* name = member(*function, "name");
    if (name == nullptr || !name->is_string())
      return std::unexpected("Llamada a función sin nombre.");
    auto arguments = read_arguments(member(*function, "arguments"));
    if (!arguments)
      return std::unexpected("Los argumentos no son JSON válido: " + arguments.error());
    return ToolReply{name->get<std::string>(), std::move(*arguments)};
  }
  // A null or missing "content" becomes empty text here and so ends in the error below.
  std::string text(text::trim(string_or(member(*message, "content"), "")));
  if (!text.empty()) return TextReply{std::move(text)};
  return std::unexpected("El modelo no devolvió ninguna acción.");
}

// Common end of every provider's branch. `read` is a plain function pointer, so the callers pass
// lambdas without captures; those for single-provider formats just drop the second argument.
std::expected<AiAnswer, AiError> finish(Provider provider, ProviderResult result,
                                        Reading (*read)(const Json&, Provider),
                                        const char* raw_pointer) {
  // A failed request keeps its own error; the reader only sees replies that arrived.
  if (!result) return std::unexpected(std::move(result.error()));
  auto reply = read(result->json, provider);
  // The request itself succeeded, so an unreadable reply is reported with status 200 and kind
  // InvalidResponse, and the reader's explanation goes into `detail`.
  if (!reply)
    return std::unexpected(
        AiError{.message = provider_error_message(ErrorKind::InvalidResponse, provider, "", 200),
                .detail = std::move(reply.error()),
                .url = result->url,
                .status = 200,
                .kind = ErrorKind::InvalidResponse});
  // Only the part of the reply that holds the model's output is kept as raw text. If it is
  // missing, `raw` is empty and the answer still stands.
  const Json* raw = at_pointer(result->json, raw_pointer);
  return AiAnswer{.reply = std::move(*reply),
                  .url = std::move(result->url),
                  .raw = raw != nullptr ? json::dump_pretty(*raw) : std::string(),
                  .latency_ms = result->latency_ms,
                  .status = result->status};
}

// Recognises a refusal of the forced tool mode by status 400 and a detail that mentions the
// setting in either spelling, camel case or snake case. Other failures are not repeated without
// it.
bool refuses_tool_mode(const ProviderResult& r) {
  if (r) return false;
  const AiError& e = r.error();
  return (e.kind == ErrorKind::ModelNoAccess || e.kind == ErrorKind::ProviderError) &&
         e.status == 400 && e.detail &&
         (e.detail->find("toolConfig") != std::string::npos ||
          e.detail->find("tool_config") != std::string::npos);
}

bool effort_refused(const ProviderResult& r) {
  return !r && is_effort_rejection(r.error());
}

// Each branch wraps its request in a `send` lambda that rebuilds the body on every call, so a
// repeat differs only in the option that was dropped. The result of the last `send` goes to
// `finish`, whether it succeeded or not.
std::expected<AiAnswer, AiError> ask_provider(const AiRequest& q) {
  // Read once: a change of the level during the call does not reach it.
  const Effort effort = q.client.effort(q.provider);
  const auto& bases = q.client.bases();
  switch (q.provider) {
    case Provider::Openai:
    case Provider::Grok: {
      const std::string url =
          (q.provider == Provider::Openai ? bases.openai : bases.xai) + "/v1/responses";
      const host::Headers headers{{"Authorization", "Bearer " + std::string(q.key)}};
      auto send = [&](std::optional<Effort> e) {
        return post_json(q.client, q.provider, url, q.key, q.model, headers,
                         responses_body(q.provider, q.model, q.system, q.user, q.tools, e));
      };
      auto result = send(effort);
      // Repeated once without a level, for models that do not accept one. Any other error is kept
      // as it is.
      if (effort_refused(result)) result = send(std::nullopt);
      return finish(
          q.provider, std::move(result),
          [](const Json& j, Provider p) { return read_responses(j, p); }, "/output");
    }
    case Provider::Claude: {
      const std::string url = bases.anthropic + "/v1/messages";
      auto send = [&](std::optional<Effort> e) {
        return post_anthropic(q.client, url, q.key, q.model,
                              anthropic_body(q.model, q.system, q.user, q.tools, e));
      };
      auto result = send(effort);
      if (effort_refused(result)) result = send(std::nullopt);
      return finish(
          q.provider, std::move(result), [](const Json& j, Provider) { return read_anthropic(j); },
          "/content");
    }
    case Provider::Gemini: {
      const std::string url = gemini_url(bases, q.model);
      // The free model is only for use without a key, so this combination ends before anything is
      // sent.
      if (q.model == kFreeModel && !q.key.empty())
        return std::unexpected(free_model_with_key_error(url));
      // Captured by reference, so once it is reset the later calls leave the level out too. In the
      // longest case there are three sends: forced with the level, forced without it, then
      // unforced without it.
      std::optional<Effort> current = effort;
      auto send = [&](bool force) {
        return post_json(q.client, Provider::Gemini, url, q.key, q.model, gemini_key_header(q.key),
                         gemini_body(q.system, q.user, q.tools, force, current));
      };
      auto result = send(true);
      if (effort_refused(result)) {
        current.reset();
        result = send(true);
      }
      // Tested after the effort repeat, because the refusal of the tool mode may only show up in
      // that second result.
      if (refuses_tool_mode(result)) result = send(false);
      return finish(
          q.provider, std::move(result), [](const Json& j, Provider) { return read_gemini(j); },
          "/candidates/0/content/parts");
    }
    case Provider::Local: {
      const std::string url = q.client.local_url() + "/v1/chat/completions";
      host::Headers headers;
      // A local server may need no key; a blank one sends no Authorization header at all instead
      // of an empty "Bearer ".
      if (!blank(q.key)) headers.emplace_back("Authorization", "Bearer " + std::string(q.key));
      auto send = [&](std::optional<Effort> e) {
        return post_json(q.client, Provider::Local, url, q.key, q.model, headers,
                         chat_body(q.model, q.system, q.user, q.tools, e));
      };
      auto result = send(effort);
      if (effort_refused(result)) result = send(std::nullopt);
      return finish(
          q.provider, std::move(result), [](const Json& j, Provider) { return read_chat(j); },
          "/choices");
    }
  }
  // Every enumerator returns inside the switch, so this is reached only by a value outside the
  // enumeration.
  return std::unexpected(
      AiError{.message = "Proveedor desconocido.", .kind = ErrorKind::ActionFailed});
}

// Walks arrays and objects to any depth and replaces string values in place, which is why the loop
// takes each item by reference. Numbers, booleans and null stay as they are.
void redact_strings(Json& value, std::string_view key) {
  if (value.is_string()) {
    value = secrets::redact_secrets(value.get_ref<const std::string&>(), key);
  } else if (value.is_structured()) {
    for (auto& item : value) redact_strings(item, key);
  }
}

}  // namespace

// A successful answer is shown and stored too (the question the model asks, the raw reply in
// the step's detail, the command it proposes): none of it keeps the key, whatever its spelling.
std::expected<AiAnswer, AiError> ask_model(const AiRequest& q) {
  auto answer = ask_provider(q);
  // With a blank key there is nothing to search for, so the answer is returned as read.
  if (!answer || blank(q.key)) return answer;
  answer->raw = secrets::redact_secrets(answer->raw, q.key);
  // Text is redacted as one string, while tool arguments are a JSON tree and need the recursive
  // walk to reach nested strings.
  if (auto* text = std::get_if<TextReply>(&answer->reply))
    text->text = secrets::redact_secrets(text->text, q.key);
  else if (auto* tool = std::get_if<ToolReply>(&answer->reply))
    redact_strings(tool->arguments, q.key);
  return answer;
}

// `name` is the provider's display name and `parse_error` the parser's own message, which ends the
// sentence.
std::string bad_arguments_message(std::string_view name, std::string_view parse_error) {
  return "Los argumentos devueltos por " + std::string(name) +
         " no son JSON válido: " + std::string(parse_error);
}

namespace {

// Quotes, backslashes and control characters escaped, as a JSON string writes them.
std::string debug_quoted(std::string_view s) {
  std::string out;
  json::append_string(out, s);
  return out;
}

}  // namespace

// Writes either kind of reply as text for diagnostics. Escaping keeps a reply with line breaks on
// one line, and a tool call that came without arguments shows null for them.
std::string debug_text(const AiReply& reply) {
  if (const auto* t = std::get_if<TextReply>(&reply)) return "Text(" + debug_quoted(t->text) + ")";
  const auto& tool = std::get<ToolReply>(reply);
  return "Tool { name: " + debug_quoted(tool.name) + ", arguments: " + json::dump(tool.arguments) +
         " }";
}

}  // namespace tevask::ai
