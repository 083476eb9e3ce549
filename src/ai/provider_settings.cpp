/*
 * Resolves which model a provider uses by layering stored settings over built-in lists, and
 * decides whether a model or provider may be used now by combining that with the client's endpoint
 * addresses and the key store. The two storing functions change the settings inside one `update`
 * call and write the file with `save` afterwards. The free model ties the parts together: a key
 * for any of the cloud providers rules it out, so storing a key also clears it from gemini's
 * entry.
 */
#include "ai/provider_settings.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace tevask::ai {

using settings::Settings;
namespace {

// Stops at the first provider that has a key, so the key store is asked between one and four
// times; the local server's key does not count.
bool any_cloud_key(secrets::KeyStore& keys) {
  return std::ranges::any_of(ai::kCloudProviders, [&](ai::Provider p) { return keys.has(p); });
}

}  // namespace

std::vector<std::string> provider_models(const ProviderMap& providers, ai::Provider p) {
  // Missing presets and an empty preset list are treated alike, so clearing the list brings the
  // built-in models back instead of leaving nothing to choose.
  if (auto it = providers.find(p);
      it != providers.end() && it->second.model_presets && !it->second.model_presets->empty())
    return *it->second.model_presets;
  auto builtin = ai::builtin_models(p);
  return {builtin.begin(), builtin.end()};
}

std::string provider_model(const ProviderMap& providers, ai::Provider p) {
  if (auto it = providers.find(p);
      it != providers.end() && it->second.model && !text::trim(*it->second.model).empty())
    return *it->second.model;
  auto models = provider_models(providers, p);
  return models.empty() ? std::string() : models.front();
}

bool free_model_offered(const AiClient& ai) {
  return !ai.bases().free.empty();
}

bool model_allowed(const AiClient& ai, secrets::KeyStore& keys, std::string_view model) {
  if (!ai::is_valid_model_id(model)) return false;
  // Trimmed because the validity rule trims too: the free id with a space around it passes that
  // check and must still meet the free model's conditions below.
  if (text::trim(model) != ai::kFreeModel) return true;
  return free_model_offered(ai) && !any_cloud_key(keys);
}

bool provider_configured(const SettingsStore& settings, secrets::KeyStore& keys, const AiClient& ai,
                         ai::Provider p) {
  switch (p) {
    case ai::Provider::Gemini: {
      auto snapshot = settings.snapshot();
      // The key store is asked last, only when the free model is both offered and selected. If
      // another cloud provider has a key, this falls through and gemini needs a key of its own.
      if (free_model_offered(ai) && provider_model(snapshot.providers, p) == ai::kFreeModel &&
          !any_cloud_key(keys))
        return true;
      return keys.has(p);
    }
    case ai::Provider::Local: {
      auto snapshot = settings.snapshot();
      auto it = snapshot.providers.find(p);
      return it != snapshot.providers.end() && it->second.base_url.has_value();
    }
    default:
      return keys.has(p);
  }
}

void store_provider_model(SettingsStore& settings, ai::Provider p, std::string_view model) {
  std::string id(text::trim(model));
  bool changed = false;
  (void)settings.update([&](Settings& s) {
    auto offered = provider_models(s.providers, p);
    // Must be read before `operator[]` below, which inserts a missing entry; a newly created entry
    // counts as a change.
    changed = !s.providers.contains(p);
    auto& entry = s.providers[p];
    // An unset model compares unequal to every id, so a first choice is a change as well.
    changed = changed || entry.model != id;
    entry.model = id;
    auto listed = [&](const std::vector<std::string>& list) {
      return std::ranges::find(list, id) != list.end();
    };
    // With offered models a and b, choosing c appends it once; choosing c again finds it in
    // `extra_models` and adds nothing. The free model is never remembered here.
    if (id != ai::kFreeModel && !listed(offered) && !listed(entry.extra_models)) {
      entry.extra_models.push_back(id);
      changed = true;
    }
  });
  // Every request records its model: the file is written only when that changes something.
  if (changed) settings.save();
}

Result<void> store_provider_key(SettingsStore& settings, secrets::KeyStore& keys, ai::Provider p,
                                std::string_view key) {
  auto trimmed = text::trim(key);
  if (trimmed.size() < 8) return fail("La clave parece demasiado corta.");
  // The range starts after the space (0x20) and ends before DEL (0x7F). Bytes of non-ASCII
  // characters fail it whether `char` is signed or not.
  if (!std::ranges::all_of(trimmed, [](char c) { return c >= 0x21 && c <= 0x7E; }))
    return fail("La clave contiene espacios, saltos de línea o caracteres no válidos.");
  // The key goes first: if it cannot be saved, the settings still hold the free model and the
  // active provider as they were.
  if (auto saved = keys.save(p, trimmed); !saved) return saved;
  (void)settings.update([&](Settings& s) {
    auto& gemini = s.providers[ai::Provider::Gemini];
    std::erase(gemini.extra_models, ai::kFreeModel);
    // Only an active gemini hands over its role. With Claude active, a new OpenAI key clears
    // gemini's free model and Claude stays active.
    if (gemini.model == ai::kFreeModel) {
      gemini.model.reset();
      if (s.active_provider == ai::Provider::Gemini) s.active_provider = p;
    }
  });
  settings.save();
  return {};
}

}  // namespace tevask::ai
