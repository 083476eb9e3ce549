#include "ai/formats.hpp"

#include "ai/descriptors.hpp"
#include "base/text.hpp"

namespace tevask::ai {
namespace {

enum class Dialect { Anthropic, Responses, Gemini, Chat };

std::int64_t budget(Dialect d, std::optional<Effort> effort) {
  if (!effort) return d == Dialect::Chat ? 1024 : 2048;
  switch (*effort) {
    case Effort::Low:
      return 4096;
    case Effort::Medium:
      return 8192;
    case Effort::High:
      return 16000;
  }
  return 2048;
}

std::string trimmed(std::string_view s) {
  return std::string(text::trim(s));
}

// LOW, MEDIUM or HIGH.
std::string thinking_level(Effort e) {
  std::string id(effort_id(e));
  for (char& c : id) c = static_cast<char>(c - 'a' + 'A');
  return id;
}

}  // namespace

host::Headers anthropic_headers(std::string_view key, std::string_view version) {
  return {{"x-api-key", std::string(key)}, {"anthropic-version", std::string(version)}};
}

// Each body is built with the budget for no effort first; an effort then overwrites the budget
// in place, keeping its position, and its own member goes last.
Json anthropic_body(std::string_view model, std::string_view system, std::string_view user,
                    const std::vector<AiTool>& tools, std::optional<Effort> effort) {
  Json body = Json::object();
  body["model"] = trimmed(model);
  body["max_tokens"] = budget(Dialect::Anthropic, std::nullopt);
  body["system"] = system;
  body["messages"] = Json::array({Json{{"role", "user"}, {"content", user}}});
  body["tools"] = Json::array();
  for (const auto& t : tools) {
    Json tool = Json::object();
    tool["name"] = t.name;
    tool["description"] = t.description;
    tool["input_schema"] = t.parameters;
    body["tools"].push_back(std::move(tool));
  }
  Json choice = Json::object();
  choice["type"] = "auto";
  choice["disable_parallel_tool_use"] = true;
  body["tool_choice"] = std::move(choice);
  if (effort) {
    body["max_tokens"] = budget(Dialect::Anthropic, effort);
    body["output_config"] = Json{{"effort", effort_id(*effort)}};
  }
  return body;
}

Json responses_body(Provider provider, std::string_view model, std::string_view system,
                    std::string_view user, const std::vector<AiTool>& tools,
                    std::optional<Effort> effort) {
  Json body = Json::object();
  body["model"] = trimmed(model);
  body["instructions"] = system;
  body["input"] = user;
  body["tools"] = Json::array();
  for (const auto& t : tools) {
    Json tool = Json::object();
    tool["type"] = "function";
    tool["name"] = t.name;
    tool["description"] = t.description;
    tool["parameters"] = t.parameters;
    body["tools"].push_back(std::move(tool));
  }
  body["tool_choice"] = "required";
  body["parallel_tool_calls"] = false;
  body["max_output_tokens"] = budget(Dialect::Responses, std::nullopt);
  body["store"] = false;
  if (effort && supports_reasoning_effort(provider, model)) {
    body["max_output_tokens"] = budget(Dialect::Responses, effort);
    body["reasoning"] = Json{{"effort", effort_id(*effort)}};
  }
  return body;
}

std::string gemini_url(const BaseUrls& bases, std::string_view model) {
  if (model == kFreeModel) return bases.free + std::string(kFreeModelPath);
  std::string_view id = text::trim(model);
  while (id.starts_with("models/")) id.remove_prefix(7);
  return bases.gemini + "/v1beta/models/" + std::string(id) + ":generateContent";
}

host::Headers gemini_key_header(std::string_view key) {
  if (key.empty()) return {};
  return {{"x-goog-api-key", std::string(key)}};
}

Json gemini_body(std::string_view system, std::string_view user, const std::vector<AiTool>& tools,
                 bool force_tool, std::optional<Effort> effort) {
  Json body = Json::object();
  body["systemInstruction"] = Json{{"parts", Json::array({Json{{"text", system}}})}};
  Json content = Json::object();
  content["role"] = "user";
  content["parts"] = Json::array({Json{{"text", user}}});
  body["contents"] = Json::array({std::move(content)});
  Json declarations = Json::array();
  for (const auto& t : tools) {
    Json d = Json::object();
    d["name"] = t.name;
    d["description"] = t.description;
    const auto properties =
        t.parameters.is_object() ? t.parameters.find("properties") : t.parameters.end();
    if (t.parameters.is_object() && properties != t.parameters.end() && properties->is_object() &&
        !properties->empty())
      d["parametersJsonSchema"] = t.parameters;
    declarations.push_back(std::move(d));
  }
  body["tools"] = Json::array({Json{{"functionDeclarations", std::move(declarations)}}});
  Json generation = Json::object();
  generation["maxOutputTokens"] = budget(Dialect::Gemini, std::nullopt);
  if (effort) {
    generation["maxOutputTokens"] = budget(Dialect::Gemini, effort);
    generation["thinkingConfig"] = Json{{"thinkingLevel", thinking_level(*effort)}};
  }
  body["generationConfig"] = std::move(generation);
  if (force_tool) body["toolConfig"] = Json{{"functionCallingConfig", Json{{"mode", "ANY"}}}};
  return body;
}

Json chat_body(std::string_view model, std::string_view system, std::string_view user,
               const std::vector<AiTool>& tools, std::optional<Effort> effort) {
  Json body = Json::object();
  body["model"] = trimmed(model);
  Json system_message = Json::object();
  system_message["role"] = "system";
  system_message["content"] = system;
  Json user_message = Json::object();
  user_message["role"] = "user";
  user_message["content"] = user;
  body["messages"] = Json::array({std::move(system_message), std::move(user_message)});
  body["tools"] = Json::array();
  for (const auto& t : tools) {
    Json function = Json::object();
    function["name"] = t.name;
    function["description"] = t.description;
    function["parameters"] = t.parameters;
    Json tool = Json::object();
    tool["type"] = "function";
    tool["function"] = std::move(function);
    body["tools"].push_back(std::move(tool));
  }
  body["tool_choice"] = "auto";
  body["temperature"] = 0;
  body["max_tokens"] = budget(Dialect::Chat, std::nullopt);
  body["stream"] = false;
  if (effort) {
    body["max_tokens"] = budget(Dialect::Chat, effort);
    body["reasoning_effort"] = effort_id(*effort);
  }
  return body;
}

std::string percent_encode(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

}  // namespace tevask::ai
