// The models a provider's own API offers: each vendor's reply pages read into options, the
// filters that keep the models able to answer text requests, and the final order of a list.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ai/client.hpp"
#include "ai/descriptors.hpp"
#include "ai/error.hpp"
#include "ai/provider.hpp"
#include "base/json.hpp"

namespace tevask::ai {

// At most this many requests for one paged list.
inline constexpr int kListModelsPageLimit = 10;

// One reply page read: its options and, when the vendor offers one, where the next page starts.
struct ModelPage {
  std::vector<ModelOption> options;
  std::optional<std::string> next;
};

// Gemini: items of "models" that can generate content and are text models; the next page is
// "nextPageToken" when it is a non-empty string.
[[nodiscard]] ModelPage gemini_model_page(const Json& reply);
// Anthropic: every item of "data"; the next page starts after "last_id" while "has_more" is true.
[[nodiscard]] ModelPage claude_model_page(const Json& reply);
// OpenAI and xAI: the items of "data" whose lower-cased id looks like a text model.
[[nodiscard]] std::vector<ModelOption> responses_models(Provider p, const Json& reply);
// The local server: every item of "data" that is not an embedding model, sorted by id; equal
// ids stay.
[[nodiscard]] std::vector<ModelOption> local_model_entries(const Json& reply);

// Built-in ids become the recommended ones and come first, the rest by id; repeated ids are
// dropped, the first kept.
[[nodiscard]] std::vector<ModelOption> finish_model_list(Provider p, std::vector<ModelOption> list);

// The one option a gemini list has while the hosted free model is used without any key.
[[nodiscard]] ModelOption free_model_option();

// The provider's own list, every page asked for in turn (at most `kListModelsPageLimit`); any
// failed request ends the fetch with its error and drops what earlier pages gave. An empty key
// for gemini means the hosted free model, which is listed without asking anyone. Blocks.
[[nodiscard]] std::expected<std::vector<ModelOption>, AiError> fetch_provider_models(
    std::string_view key, const AiClient& ai, Provider p);

}  // namespace tevask::ai
