// The one way the system asks a model for something: one tool-calling request in the
// provider's dialect, repeated only where the provider refused the effort (or, for Gemini, the
// forced tool mode), and the reply read into one tool call or a text.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ai/client.hpp"
#include "ai/error.hpp"
#include "ai/provider.hpp"
#include "base/json.hpp"

namespace tevask::ai {

struct AiTool {
  std::string name;
  std::string description;
  Json parameters;  // a JSON schema, copied into the body unchanged
};

struct TextReply {
  std::string text;  // never blank
  bool operator==(const TextReply&) const = default;
};
struct ToolReply {
  std::string name;
  Json arguments;  // null when the model gave none
  bool operator==(const ToolReply&) const = default;
};
using AiReply = std::variant<TextReply, ToolReply>;

// "Text(\"…\")" or "Tool { name: \"…\", arguments: … }", for details that show what came back.
[[nodiscard]] std::string debug_text(const AiReply& reply);

struct AiAnswer {
  AiReply reply;
  std::string url;
  // The reply member that holds the answer, indented; empty when it is missing.
  std::string raw;
  std::uint64_t latency_ms = 0;
  std::uint16_t status = 0;
};

struct AiRequest {
  const AiClient& client;
  Provider provider;
  std::string_view model;
  std::string_view key;  // empty when the call needs none (local server, the free model)
  std::string_view system;
  std::string_view user;
  const std::vector<AiTool>& tools;
};

// Blocks for the whole call (at most four HTTP requests); run it off the page's thread. The
// effort is read once from the client at the start.
[[nodiscard]] std::expected<AiAnswer, AiError> ask_model(const AiRequest& request);

[[nodiscard]] std::string bad_arguments_message(std::string_view display_name,
                                                std::string_view parse_error);

}  // namespace tevask::ai
