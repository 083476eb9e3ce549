/*
 * Tries out a provider with one tiny prompt and reports the outcome as a ConnectionCheck, which
 * write turns into JSON for the page. check_connection checks the model, resolves the key and
 * hands both to send_test, which builds the body, address and headers that suit the provider. Only
 * a successful reply leads on to adopt, which stores a typed key, then the model, then the active
 * provider. Failures travel in the result's error rather than out of the function.
 */
#include "app/connection_check.hpp"

#include <array>
#include <chrono>

#include "ai/formats.hpp"
#include "ai/http.hpp"
#include "ai/keys.hpp"
#include "ai/provider_settings.hpp"
#include "app/state.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"

namespace tevask::app {
namespace {

using activities::ActivityError;
using ai::Provider;
using Clock = std::chrono::steady_clock;

// Asks for a two-letter answer, so the small token limits in send_test leave enough room.
constexpr std::string_view kPrompt = "Responde solo: OK";

// The role and content shape shared by the Claude and local branches; Gemini wants parts instead,
// and the Responses branch takes the bare prompt.
Json user_message(std::string_view text) {
  Json m = Json::object();
  m["role"] = "user";
  m["content"] = text;
  return m;
}

ai::ProviderResult send_test(const ai::AiClient& ai, Provider p, std::string_view model,
                             std::string_view key) {
  const auto& bases = ai.bases();
  Json body = Json::object();
  // Each cloud case returns from inside the switch. Only Local breaks out, so the code after the
  // switch is the local request and runs for no other provider.
  switch (p) {
    case Provider::Gemini: {
      Json part = Json::object();
      part["text"] = kPrompt;
      Json content = Json::object();
      content["role"] = "user";
      content["parts"] = Json::array({std::move(part)});
      body["contents"] = Json::array({std::move(content)});
      body["generationConfig"] = Json{{"maxOutputTokens", 32}};
      auto url = ai::gemini_url(bases, model);
      // The free model goes out without any key; a personal key never reaches its endpoint.
      if (model == ai::kFreeModel && !key.empty())
        return std::unexpected(ai::free_model_with_key_error(url));
      // The address is built from the bases and the model alone, so the key goes in a header and
      // not in the URL.
      return ai::post_json(ai, p, url, key, model, ai::gemini_key_header(key), body);
    }
    case Provider::Claude:
      body["model"] = model;
      body["max_tokens"] = 16;
      body["messages"] = Json::array({user_message(kPrompt)});
      return ai::post_anthropic(ai, bases.anthropic + "/v1/messages", key, model, body);
    case Provider::Openai:
    case Provider::Grok:
      body["model"] = model;
      body["input"] = kPrompt;
      body["max_output_tokens"] = 16;
      // Asks the provider not to keep the response for later retrieval.
      body["store"] = false;
      // OpenAI and Grok take the same body and path here; only the base address differs.
      return ai::post_json(ai, p,
                           (p == Provider::Openai ? bases.openai : bases.xai) + "/v1/responses",
                           key, model, {{"Authorization", "Bearer " + std::string(key)}}, body);
    case Provider::Local:
      break;
  }
  body["model"] = model;
  body["messages"] = Json::array({user_message(kPrompt)});
  body["max_tokens"] = 8;
  body["stream"] = false;
  host::Headers headers;
  // A blank key sends no Authorization header at all, so a local server without authentication
  // gets a plain request. A key of three spaces trims to nothing and counts as blank.
  if (!text::trim(key).empty()) headers.emplace_back("Authorization", "Bearer " + std::string(key));
  return ai::post_json(ai, p, ai.local_url() + "/v1/chat/completions", key, model, headers, body);
}

// Adopts what the provider just accepted, each step under its own locks.
void adopt(AppState& state, ConnectionCheck& result, const ai::ResolvedKey& key,
           std::string_view model) {
  Provider p = result.provider;
  // A key that was not typed for this test is not written back. If storing a typed one fails, ok
  // stays true and saved stays false while error says why, and the model and provider are still
  // adopted.
  if (key.typed) {
    if (auto stored = ai::store_provider_key(*state.settings, *state.keys, p, key.key); stored)
      result.saved = true;
    else
      result.error = ActivityError{.kind = ai::ErrorKind::ActionFailed,
                                   .message = stored.error(),
                                   .status = std::nullopt,
                                   .provider = std::nullopt,
                                   .detail = std::nullopt};
  }
  ai::store_provider_model(*state.settings, p, model);
  // Read before the settings lock: the client's lock is never taken inside it.
  std::string local_base = p == Provider::Local ? state.ai->local_base() : std::string();
  (void)state.settings->update([&](settings::Settings& s) {
    // An address already in the settings is kept; only a missing one is filled in, with the base
    // the client holds.
    if (p == Provider::Local) {
      auto& local = s.providers[Provider::Local];
      if (!local.base_url) local.base_url = local_base;
    }
    s.active_provider = p;
  });
  state.settings->save();
}

}  // namespace

namespace {

constexpr std::array<json::Field<ConnectionCheck>, 6> kResultFields{{
    json::written<&ConnectionCheck::ok>("ok"),
    json::named<&ConnectionCheck::provider, &ai::provider_id>("provider", json::Presence::Required),
    json::written<&ConnectionCheck::model>("model"),
    json::written<&ConnectionCheck::latency_ms>("latencyMs"),
    json::written<&ConnectionCheck::error>("error"),
    json::written<&ConnectionCheck::saved>("saved"),
}};

}  // namespace

void write(json::Writer& w, const ConnectionCheck& r) {
  json::write_record(w, r, kResultFields);
}

ConnectionCheck check_connection(AppState& state, Provider p, std::string_view model,
                                 std::optional<std::string_view> typed_key) {
  const auto start = Clock::now();
  ConnectionCheck result;
  result.provider = p;
  result.model = std::string(text::trim(model));
  if (!ai::model_allowed(*state.ai, *state.keys, model)) {
    result.error = ActivityError{.kind = ai::ErrorKind::ModelNoAccess,
                                 .message = "Ese identificador de modelo no es válido.",
                                 .status = std::nullopt,
                                 .provider = p,
                                 .detail = std::nullopt};
    // Returns before any request, so latency_ms stays 0, as it does when no key can be resolved.
    return result;
  }
  auto key = ai::resolve_provider_key(*state.settings, *state.keys, p, typed_key);
  if (!key) {
    result.error = ActivityError::with_provider(key.error(), p);
    return result;
  }
  // The reply's content is not looked at: any successful JSON answer means the call works.
  if (auto reply = send_test(*state.ai, p, result.model, key->key); reply) {
    result.ok = true;
    adopt(state, result, *key, model);
  } else {
    result.error = ActivityError::with_provider(reply.error(), p);
  }
  // Runs after either outcome, and must stay below adopt, which still reads the key to store it.
  secrets::wipe(key->key);
  result.latency_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  return result;
}

}  // namespace tevask::app
