// Which model a provider uses and offers, whether a model or a provider may be used now, and
// storing a chosen model or a new key.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ai/client.hpp"
#include "ai/provider.hpp"
#include "secrets/key_store.hpp"
#include "settings/store.hpp"

namespace tevask::ai {

using settings::ProviderSettings;
using settings::SettingsStore;

using ProviderMap = std::map<ai::Provider, ProviderSettings>;

// The presets when present and not empty, else the built-in list.
[[nodiscard]] std::vector<std::string> provider_models(const ProviderMap& providers,
                                                       ai::Provider p);
// The stored model unless blank, else the first of `provider_models`, else "".
[[nodiscard]] std::string provider_model(const ProviderMap& providers, ai::Provider p);

// The hosted free model exists only in a build that names its endpoint (or a test run that
// points it at a fake one); without one it is offered nowhere.
[[nodiscard]] bool free_model_offered(const AiClient& ai);

// A well-formed id; the free model only where it is offered and while no cloud provider has a
// key. Asks the key store.
[[nodiscard]] bool model_allowed(const AiClient& ai, secrets::KeyStore& keys,
                                 std::string_view model);
// Ready to be asked: a key (or the offered free model with no key anywhere) for the cloud
// providers, a stored base address for the local one. Asks the key store.
[[nodiscard]] bool provider_configured(const SettingsStore& settings, secrets::KeyStore& keys,
                                       const AiClient& ai, ai::Provider p);

// Records the trimmed id as the provider's model, remembering ids outside its list; saves when
// that changed the settings.
void store_provider_model(SettingsStore& settings, ai::Provider p, std::string_view model);

// Checks and stores a key, then leaves the free model: it is removed from gemini's entry and,
// when gemini was using it as the active provider, the provider of the new key takes over.
// Saves. The caller answers with the provider descriptors built afterwards.
[[nodiscard]] Result<void> store_provider_key(SettingsStore& settings, secrets::KeyStore& keys,
                                              ai::Provider p, std::string_view key);

}  // namespace tevask::ai
