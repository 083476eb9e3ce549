/*
 * Turns the providers' model listings into lists of ModelOption. The fetch functions make the
 * requests and, for Gemini and Claude, follow the pages; the readers only take a parsed reply
 * apart and skip entries of the wrong shape. Cloud results pass through `finish_model_list` once
 * all pages are gathered, since marking, sorting and removing duplicates need the whole list. An
 * error on any page is returned in place of the pages already read.
 */
#include "ai/model_lists.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>

#include "ai/formats.hpp"
#include "ai/http.hpp"
#include "base/text.hpp"

namespace tevask::ai {
namespace {

// Compared case-sensitively on the id as the API wrote it.
constexpr std::array<std::string_view, 13> kGeminiModelExcludes = {
    "embedding", "image",        "tts",    "audio", "live", "transcribe", "translate",
    "robotics",  "computer-use", "imagen", "veo",   "aqa",  "native"};

// Compared on the id with its ASCII letters lower-cased.
constexpr std::array<std::string_view, 17> kResponsesModelExcludes = {
    "image",     "audio",      "realtime", "tts",     "transcribe", "whisper",
    "embedding", "moderation", "dall-e",   "search",  "live",       "translate",
    "imagine",   "video",      "babbage",  "davinci", "instruct"};

// Matches anywhere in the id, not only whole parts between dashes.
template <std::size_t N>
bool contains_any(std::string_view id, const std::array<std::string_view, N>& words) {
  return std::ranges::any_of(words, [&](std::string_view w) { return id.contains(w); });
}

// The list member of a reply; a reply of another shape gives none.
const Json* list_member(const Json& reply, std::string_view name) {
  // A 2xx reply of an unexpected shape therefore ends as an empty list, not as an error.
  if (!reply.is_object()) return nullptr;
  auto it = reply.find(name);
  if (it == reply.end() || !it->is_array()) return nullptr;
  return &*it;
}

// The pointer leads into `item`, so the text must be copied before the reply is gone.
const std::string* string_member(const Json& item, std::string_view name) {
  auto it = item.find(name);
  if (it == item.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

// An entry that does not list its methods counts as unable to generate and is left out.
bool generates_content(const Json& item) {
  auto it = item.find("supportedGenerationMethods");
  if (it == item.end() || !it->is_array()) return false;
  return std::ranges::any_of(*it, [](const Json& m) {
    return m.is_string() && m.get_ref<const std::string&>() == "generateContent";
  });
}

}  // namespace

ModelPage gemini_model_page(const Json& reply) {
  ModelPage page;
  if (const Json* models = list_member(reply, "models")) {
    for (const Json& item : *models) {
      if (!item.is_object()) continue;
      const std::string* name = string_member(item, "name");
      // A missing name becomes an empty id, which the tests below reject.
      std::string_view id = name != nullptr ? std::string_view(*name) : std::string_view();
      while (id.starts_with("models/")) id.remove_prefix(7);
      // "models/gemini-x-flash" is tested as "gemini-x-flash" and stays if it can generate
      // content; "models/gemini-x-image" goes because of "image".
      if (!generates_content(item) || id.size() < 6 || !id.starts_with("gemini") ||
          contains_any(id, kGeminiModelExcludes))
        continue;
      const std::string* label = string_member(item, "displayName");
      page.options.push_back({std::string(id), label != nullptr ? *label : std::string(id), false});
    }
  }
  // Read apart from the models, so a page with no usable entries still leads to the next. An empty
  // token means the last page.
  if (reply.is_object())
    if (const std::string* token = string_member(reply, "nextPageToken"); token && !token->empty())
      page.next = *token;
  return page;
}

// Applies no name filter: each entry with a string id is kept, and the id doubles as the label
// when there is no display name.
ModelPage claude_model_page(const Json& reply) {
  ModelPage page;
  if (const Json* data = list_member(reply, "data")) {
    for (const Json& item : *data) {
      if (!item.is_object()) continue;
      const std::string* id = string_member(item, "id");
      if (id == nullptr) continue;
      const std::string* label = string_member(item, "display_name");
      page.options.push_back({*id, label != nullptr ? *label : *id, false});
    }
  }
  if (reply.is_object()) {
    auto more = reply.find("has_more");
    const std::string* last = string_member(reply, "last_id");
    // Needs both members: "has_more" without a "last_id" would leave nothing to continue from, so
    // the listing ends there.
    if (more != reply.end() && more->is_boolean() && more->get<bool>() && last != nullptr)
      page.next = *last;
  }
  return page;
}

std::vector<ModelOption> responses_models(Provider p, const Json& reply) {
  std::vector<ModelOption> out;
  const Json* data = list_member(reply, "data");
  if (data == nullptr) return out;
  for (const Json& item : *data) {
    if (!item.is_object()) continue;
    const std::string* id = string_member(item, "id");
    if (id == nullptr || id->empty()) continue;
    // The lowered copy is only for the tests; the option keeps the id as the API wrote it.
    std::string lower = text::ascii_lower(*id);
    // For OpenAI, "gpt-" or an "o" followed by a digit: "o3-mini" passes, "omni-x" does not. The
    // cast matters because `isdigit` is undefined for negative values.
    bool family = p == Provider::Grok
                      ? lower.starts_with("grok")
                      : lower.starts_with("gpt-") ||
                            (lower.size() >= 2 && lower[0] == 'o' &&
                             std::isdigit(static_cast<unsigned char>(lower[1])) != 0);
    if (family && !contains_any(lower, kResponsesModelExcludes)) out.push_back({*id, *id, false});
  }
  return out;
}

// A local server may hold models of any family, so only ids containing "embed" are dropped.
std::vector<ModelOption> local_model_entries(const Json& reply) {
  std::vector<ModelOption> out;
  if (const Json* data = list_member(reply, "data")) {
    for (const Json& item : *data) {
      if (!item.is_object()) continue;
      const std::string* id = string_member(item, "id");
      if (id == nullptr || text::ascii_lower(*id).contains("embed")) continue;
      out.push_back({*id, *id, false});
    }
  }
  // Sorted by id alone: local lists do not go through `finish_model_list`, so nothing is marked
  // recommended and repeated ids stay.
  std::ranges::stable_sort(out, {}, &ModelOption::id);
  return out;
}

// The marks are set first because the sort uses them: built-in models lead, and each group is
// ordered by id.
std::vector<ModelOption> finish_model_list(Provider p, std::vector<ModelOption> list) {
  auto builtin = builtin_models(p);
  for (auto& option : list)
    option.recommended = std::ranges::find(builtin, option.id) != builtin.end();
  std::ranges::stable_sort(list, [](const ModelOption& a, const ModelOption& b) {
    if (a.recommended != b.recommended) return a.recommended;
    return a.id < b.id;
  });
  // `unique` removes only neighbours. Equal ids have the same mark, so the sort has put them side
  // by side, and being stable it leaves the one fetched first to survive.
  auto dup = std::ranges::unique(list, {}, &ModelOption::id);
  list.erase(dup.begin(), dup.end());
  return list;
}

ModelOption free_model_option() {
  return {std::string(kFreeModel), "Gemini gratis", true};
}

namespace {

using Fetched = std::expected<std::vector<ModelOption>, AiError>;

Fetched fetch_gemini(std::string_view key, const AiClient& ai) {
  const std::string first = ai.bases().gemini + "/v1beta/models?pageSize=1000";
  std::vector<ModelOption> all;
  std::string url = first;
  // The limit counts pages, the first included. On reaching it, what was gathered so far is
  // returned as a normal result.
  for (int requests = 1;; ++requests) {
    auto reply = get_json(ai, Provider::Gemini, url, key, {{"x-goog-api-key", std::string(key)}});
    if (!reply) return std::unexpected(std::move(reply.error()));
    auto page = gemini_model_page(reply->json);
    std::ranges::move(page.options, std::back_inserter(all));
    if (!page.next || requests >= kListModelsPageLimit) break;
    // Built from `first` each time, so tokens do not pile up in the address; encoding keeps a "&"
    // or "+" in the token from changing the query.
    url = first + "&pageToken=" + percent_encode(*page.next);
  }
  return finish_model_list(Provider::Gemini, std::move(all));
}

Fetched fetch_claude(std::string_view key, const AiClient& ai) {
  const std::string first = ai.bases().anthropic + "/v1/models?limit=1000";
  std::vector<ModelOption> all;
  std::string url = first;
  for (int requests = 1;; ++requests) {
    // Every page starts on the current version; only a refusal naming it goes back one.
    auto reply =
        get_json(ai, Provider::Claude, url, key, anthropic_headers(key, kAnthropicVersion));
    // The repeat belongs to the same page and does not count towards the page limit. If it fails
    // as well, its error is the one returned.
    if (!reply && reply.error().status == 400 && reply.error().detail &&
        reply.error().detail->contains("anthropic-version"))
      reply =
          get_json(ai, Provider::Claude, url, key, anthropic_headers(key, kAnthropicOldVersion));
    if (!reply) return std::unexpected(std::move(reply.error()));
    auto page = claude_model_page(reply->json);
    std::ranges::move(page.options, std::back_inserter(all));
    if (!page.next || requests >= kListModelsPageLimit) break;
    url = first + "&after_id=" + percent_encode(*page.next);
  }
  return finish_model_list(Provider::Claude, std::move(all));
}

// One request without paging, as both providers answer in the same shape and differ only in the
// base address and the name filter.
Fetched fetch_responses(std::string_view key, const AiClient& ai, Provider p) {
  const std::string& base = p == Provider::Openai ? ai.bases().openai : ai.bases().xai;
  auto reply =
      get_json(ai, p, base + "/v1/models", key, {{"Authorization", "Bearer " + std::string(key)}});
  if (!reply) return std::unexpected(std::move(reply.error()));
  return finish_model_list(p, responses_models(p, reply->json));
}

Fetched fetch_local(std::string_view key, const AiClient& ai) {
  host::Headers headers;
  // A blank key sends no Authorization header at all, rather than an empty bearer token.
  if (!text::trim(key).empty()) headers.emplace_back("Authorization", "Bearer " + std::string(key));
  auto reply = get_json(ai, Provider::Local, ai.local_url() + "/v1/models", key, headers);
  if (!reply) return std::unexpected(std::move(reply.error()));
  return local_model_entries(reply->json);
}

}  // namespace

Fetched fetch_provider_models(std::string_view key, const AiClient& ai, Provider p) {
  switch (p) {
    case Provider::Gemini:
      // With no key, no request is made: the hosted free model is the only choice.
      if (key.empty()) return std::vector<ModelOption>{free_model_option()};
      return fetch_gemini(key, ai);
    case Provider::Claude:
      return fetch_claude(key, ai);
    case Provider::Openai:
    case Provider::Grok:
      return fetch_responses(key, ai, p);
    // Leaves the switch for the local fetch below, which also gives the function a return after
    // the last case.
    case Provider::Local:
      break;
  }
  return fetch_local(key, ai);
}

}  // namespace tevask::ai
