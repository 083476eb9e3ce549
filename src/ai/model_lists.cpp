#include "ai/model_lists.hpp"

#include <algorithm>
#include <array>
#include <cctype>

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

template <std::size_t N>
bool contains_any(std::string_view id, const std::array<std::string_view, N>& words) {
  return std::ranges::any_of(words, [&](std::string_view w) { return id.contains(w); });
}

// The list member of a reply; a reply of another shape gives none.
const Json* list_member(const Json& reply, std::string_view name) {
  if (!reply.is_object()) return nullptr;
  auto it = reply.find(name);
  if (it == reply.end() || !it->is_array()) return nullptr;
  return &*it;
}

const std::string* string_member(const Json& item, std::string_view name) {
  auto it = item.find(name);
  if (it == item.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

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
      std::string_view id = name != nullptr ? std::string_view(*name) : std::string_view();
      while (id.starts_with("models/")) id.remove_prefix(7);
      if (!generates_content(item) || id.size() < 6 || !id.starts_with("gemini") ||
          contains_any(id, kGeminiModelExcludes))
        continue;
      const std::string* label = string_member(item, "displayName");
      page.options.push_back({std::string(id), label != nullptr ? *label : std::string(id), false});
    }
  }
  if (reply.is_object())
    if (const std::string* token = string_member(reply, "nextPageToken"); token && !token->empty())
      page.next = *token;
  return page;
}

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
    std::string lower = text::ascii_lower(*id);
    bool family = p == Provider::Grok
                      ? lower.starts_with("grok")
                      : lower.starts_with("gpt-") ||
                            (lower.size() >= 2 && lower[0] == 'o' &&
                             std::isdigit(static_cast<unsigned char>(lower[1])) != 0);
    if (family && !contains_any(lower, kResponsesModelExcludes)) out.push_back({*id, *id, false});
  }
  return out;
}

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
  std::ranges::stable_sort(out, {}, &ModelOption::id);
  return out;
}

std::vector<ModelOption> finish_model_list(Provider p, std::vector<ModelOption> list) {
  auto builtin = builtin_models(p);
  for (auto& option : list)
    option.recommended = std::ranges::find(builtin, option.id) != builtin.end();
  std::ranges::stable_sort(list, [](const ModelOption& a, const ModelOption& b) {
    if (a.recommended != b.recommended) return a.recommended;
    return a.id < b.id;
  });
  auto dup = std::ranges::unique(list, {}, &ModelOption::id);
  list.erase(dup.begin(), dup.end());
  return list;
}

ModelOption free_model_option() {
  return {std::string(kFreeModel), "Gemini gratis", true};
}

}  // namespace tevask::ai
