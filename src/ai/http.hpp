// Every HTTP request to an AI provider: a JSON POST or a GET on the shared client, the reply
// decoded by its charset and parsed, and every other outcome sorted into an AiError with its
// Spanish sentence and a detail cut and stripped of keys. Calls block; run them off the page's
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ai/client.hpp"
#include "ai/error.hpp"
#include "ai/provider.hpp"
#include "base/json.hpp"
#include "host/http.hpp"

namespace tevask::ai {

struct ProviderResponse {
  Json json;
  std::string url;
  std::uint16_t status = 0;  // 200 to 299
  std::uint64_t latency_ms = 0;
};

using ProviderResult = std::expected<ProviderResponse, AiError>;

// `key` only redacts the detail: the caller has put it into a header already. `model` only
// names the model in the "modelNoAccess" sentence; model lists pass an empty one.
[[nodiscard]] ProviderResult post_json(const AiClient& client, Provider provider,
                                       std::string_view url, std::string_view key,
                                       std::string_view model, const host::Headers& headers,
                                       const Json& body);
[[nodiscard]] ProviderResult get_json(const AiClient& client, Provider provider,
                                      std::string_view url, std::string_view key,
                                      const host::Headers& headers);
// The messages call of "claude": sent with the current API version, then once more with the
// older one when the provider refuses the version header.
[[nodiscard]] ProviderResult post_anthropic(const AiClient& client, std::string_view url,
                                            std::string_view key, std::string_view model,
                                            const Json& body);

// The sentence of a kind, naming the provider by its display name.
[[nodiscard]] std::string provider_error_message(ErrorKind kind, Provider provider,
                                                 std::string_view model,
                                                 std::optional<std::uint16_t> status);
// The first `limit` characters and "…" when the text is longer, else the text.
[[nodiscard]] std::string truncate_chars(std::string_view text, std::size_t limit);
// Whether the provider refused the effort setting, so the request is worth one repeat without.
[[nodiscard]] bool is_effort_rejection(const AiError& error);
[[nodiscard]] AiError free_model_with_key_error(std::string_view url);
[[nodiscard]] AiError connection_error(Provider provider, std::string_view url,
                                       const host::HttpError& failure);

// The Spanish sentence and kind of a reply that arrived, before redaction: for tests and for
// callers that classify a reply of their own.
[[nodiscard]] AiError classify_reply(Provider provider, std::string_view url, std::string_view key,
                                     std::string_view model, std::uint16_t status,
                                     std::string_view body_text);

}  // namespace tevask::ai
