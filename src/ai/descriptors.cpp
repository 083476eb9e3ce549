#include "ai/descriptors.hpp"

#include <algorithm>
#include <array>

#include "ai/model_lists.hpp"
#include "ai/provider_settings.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"

namespace tevask::ai {
namespace {

struct Card {
  std::string_view name;
  std::string_view vendor;
  std::string_view key_hint;
  std::string_view console;
};

constexpr std::array<Card, 5> kCards = {{
    {"Gemini", "API de Google Gemini", "AIza…", "https://aistudio.google.com/apikey"},
    {"Claude", "API de Anthropic", "sk-ant-…", "https://console.anthropic.com/settings/keys"},
    {"ChatGPT", "API de OpenAI", "sk-…", "https://platform.openai.com/api-keys"},
    {"Grok", "API de xAI", "xai-…", "https://console.x.ai"},
    {"IA local", "Ollama, LM Studio o compatible con OpenAI", "Opcional",
     "https://ollama.com/download"},
}};

const Card& card(Provider p) {
  return kCards[static_cast<std::size_t>(p)];
}

bool contains(const std::vector<ModelOption>& list, std::string_view id) {
  return std::any_of(list.begin(), list.end(), [&](const ModelOption& o) { return o.id == id; });
}

}  // namespace

std::optional<std::vector<ModelOption>> ModelCache::get(Provider p) const {
  std::lock_guard lock(mutex_);
  auto it = lists_.find(p);
  if (it == lists_.end()) return std::nullopt;
  return it->second;
}

void ModelCache::replace(Provider p, std::vector<ModelOption> list) {
  std::lock_guard lock(mutex_);
  lists_[p] = std::move(list);
}

void ModelCache::remove_by_provider(Provider p) {
  std::lock_guard lock(mutex_);
  lists_.erase(p);
}

namespace {

constexpr std::array<json::Field<ModelOption>, 3> kModelFields{{
    json::written<&ModelOption::id>("id"),
    json::written<&ModelOption::label>("label"),
    json::written<&ModelOption::recommended>("recommended"),
}};

constexpr std::array<json::Field<ProviderDescriptor>, 11> kDescriptorFields{{
    json::named<&ProviderDescriptor::id, &provider_id>("id", json::Presence::Required),
    json::named<&ProviderDescriptor::effort, &effort_id>("effort", json::Presence::Required),
    json::written<&ProviderDescriptor::effort_supported>("effortSupported"),
    json::written<&ProviderDescriptor::name>("name"),
    json::written<&ProviderDescriptor::vendor>("vendor"),
    json::written<&ProviderDescriptor::key_hint>("keyHint"),
    json::written<&ProviderDescriptor::console_url>("consoleUrl"),
    json::written<&ProviderDescriptor::configured>("configured"),
    json::written<&ProviderDescriptor::model>("model"),
    json::written<&ProviderDescriptor::models>("models"),
    json::written<&ProviderDescriptor::base_url>("baseUrl"),
}};

}  // namespace

void write(json::Writer& w, const ModelOption& option) {
  json::write_record(w, option, kModelFields);
}

void write(json::Writer& w, const ProviderDescriptor& d) {
  json::write_record(w, d, kDescriptorFields);
}

Json to_json(const ModelOption& option) {
  return json::to_tree(option);
}

Json to_json(const ProviderDescriptor& d) {
  return json::to_tree(d);
}

bool supports_reasoning_effort(Provider p, std::string_view model) {
  if (p == Provider::Grok)
    return text::ascii_lower(model).find("non-reasoning") == std::string::npos;
  if (p != Provider::Openai) return false;
  std::string id = text::ascii_lower(text::trim(model));
  if (id.find("chat") != std::string::npos) return false;
  for (std::string_view prefix : {"gpt-5", "gpt-6", "gpt-7", "o1", "o3", "o4"})
    if (id.starts_with(prefix)) return true;
  return false;
}

std::string_view console_url(Provider p) {
  return card(p).console;
}

std::string_view provider_vendor(Provider p) {
  return card(p).vendor;
}

ProviderDescriptor provider_descriptor(const settings::SettingsStore& settings,
                                       secrets::KeyStore& keys, const ModelCache& cache,
                                       const AiClient& ai, Provider p) {
  auto snapshot = settings.snapshot();
  std::vector<ModelOption> models;
  for (auto& id : provider_models(snapshot.providers, p)) models.push_back({id, id, true});
  if (auto entry = snapshot.providers.find(p); entry != snapshot.providers.end())
    for (const auto& id : entry->second.extra_models)
      if (!contains(models, id)) models.push_back({id, id, false});
  if (auto cached = cache.get(p))
    for (auto& option : *cached)
      if (!contains(models, option.id))
        models.push_back({std::move(option.id), std::move(option.label), false});
  std::string model = provider_model(snapshot.providers, p);
  if (!model.empty() && !contains(models, model)) models.push_back({model, model, false});

  bool effort_supported =
      p == Provider::Openai || p == Provider::Grok ? supports_reasoning_effort(p, model) : true;
  if (p == Provider::Gemini) {
    bool any_key = std::any_of(kCloudProviders.begin(), kCloudProviders.end(),
                               [&](Provider c) { return keys.has(c); });
    if (any_key || !free_model_offered(ai))
      std::erase_if(models, [](const ModelOption& o) { return o.id == kFreeModel; });
    else if (!contains(models, kFreeModel))
      // Offered from the first snapshot on: a build with a free endpoint needs no model list.
      models.push_back(free_model_option());
  }

  bool configured = p == Provider::Gemini || p == Provider::Local
                        ? provider_configured(settings, keys, ai, p)
                        : keys.has(p);
  std::optional<std::string> base_url;
  if (p == Provider::Local) {
    auto entry = snapshot.providers.find(p);
    base_url = entry != snapshot.providers.end() && entry->second.base_url
                   ? *entry->second.base_url
                   : std::string(kDefaultLocalUrl);
  }
  const Card& c = card(p);
  return ProviderDescriptor{p,
                            ai.effort(p),
                            effort_supported,
                            std::string(c.name),
                            std::string(c.vendor),
                            std::string(c.key_hint),
                            std::string(c.console),
                            configured,
                            std::move(model),
                            std::move(models),
                            std::move(base_url)};
}

}  // namespace tevask::ai
