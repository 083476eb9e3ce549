#include "ai/descriptors.hpp"

#include <algorithm>
#include <array>

#include "ai/formats.hpp"
#include "ai/provider_settings.hpp"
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

Json to_json(const ModelOption& option) {
  return Json{{"id", option.id}, {"label", option.label}, {"recommended", option.recommended}};
}

Json to_json(const ProviderDescriptor& d) {
  Json models = Json::array();
  for (const auto& m : d.models) models.push_back(to_json(m));
  return Json{{"id", provider_id(d.id)},
              {"effort", effort_id(d.effort)},
              {"effortSupported", d.effort_supported},
              {"name", d.name},
              {"vendor", d.vendor},
              {"keyHint", d.key_hint},
              {"consoleUrl", d.console_url},
              {"configured", d.configured},
              {"model", d.model},
              {"models", std::move(models)},
              {"baseUrl", d.base_url ? Json(*d.base_url) : Json(nullptr)}};
}

std::string_view console_url(Provider p) {
  return card(p).console;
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
