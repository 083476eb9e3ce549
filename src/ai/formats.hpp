// The four request dialects: the address, headers and JSON body of a model request for each.
// Bodies keep the members in the order they are built; the providers read them that way.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/client.hpp"
#include "ai/provider.hpp"
#include "ai/request.hpp"
#include "base/json.hpp"
#include "host/http.hpp"

namespace tevask::ai {

// The current messages API version, and the older one a provider may still insist on.
inline constexpr std::string_view kAnthropicVersion = "2026-10-21";
inline constexpr std::string_view kAnthropicOldVersion = "2023-06-01";
inline constexpr std::string_view kFreeModelPath = "/api/free-ai";

[[nodiscard]] host::Headers anthropic_headers(std::string_view key, std::string_view version);
[[nodiscard]] Json anthropic_body(std::string_view model, std::string_view system,
                                  std::string_view user, const std::vector<AiTool>& tools,
                                  std::optional<Effort> effort);
// `provider` is openai or grok; it only decides whether the model takes an effort
// (`supports_reasoning_effort`, beside the descriptors that also show it).
[[nodiscard]] Json responses_body(Provider provider, std::string_view model,
                                  std::string_view system, std::string_view user,
                                  const std::vector<AiTool>& tools, std::optional<Effort> effort);
// The free model, exactly as named, goes to the hosted endpoint; with no endpoint configured
// that address has no origin and the request fails as a connection failure.
[[nodiscard]] std::string gemini_url(const BaseUrls& bases, std::string_view model);
[[nodiscard]] host::Headers gemini_key_header(std::string_view key);
[[nodiscard]] Json gemini_body(std::string_view system, std::string_view user,
                               const std::vector<AiTool>& tools, bool force_tool,
                               std::optional<Effort> effort);
[[nodiscard]] Json chat_body(std::string_view model, std::string_view system, std::string_view user,
                             const std::vector<AiTool>& tools, std::optional<Effort> effort);
// For URL query values: unreserved ASCII kept, every other byte as %XX in capitals.
[[nodiscard]] std::string percent_encode(std::string_view text);

}  // namespace tevask::ai
