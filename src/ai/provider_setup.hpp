// What the page's provider settings change: the active provider, a provider's model and effort,
// its key, the local server's address. Each step saves the settings; the caller answers with
// the descriptor built after all of them.
#pragma once

#include <string>
#include <string_view>

#include "ai/client.hpp"
#include "ai/descriptors.hpp"
#include "ai/provider.hpp"
#include "secrets/key_store.hpp"
#include "settings/store.hpp"

namespace tevask::ai {

// The one refusal of every local address, with the default as its example.
[[nodiscard]] std::string local_address_message();

void set_active_provider(settings::SettingsStore& settings, Provider p);

// A refused model changes nothing; an accepted one is stored and makes its provider active.
[[nodiscard]] Result<void> choose_provider_model(settings::SettingsStore& settings,
                                                 secrets::KeyStore& keys, const AiClient& ai,
                                                 Provider p, std::string_view model);

// Settings first, then the client, so the next request to the provider uses the level.
void set_provider_effort(settings::SettingsStore& settings, AiClient& ai, Provider p, Effort e);

// Deletes the key, leaves the free model when gemini's key goes, drops the cached list and
// hands the active role to another ready provider. A failed deletion changes nothing. May wait
// for the secret store.
[[nodiscard]] Result<void> remove_provider_key(settings::SettingsStore& settings,
                                               secrets::KeyStore& keys, ModelCache& cache,
                                               Provider p);

// An empty address (after trimming and dropping trailing "/") clears it and puts the client
// back on the default; any other must be an http or https URL with a host, at most 300 bytes,
// without white space or control characters.
[[nodiscard]] Result<void> set_local_address(settings::SettingsStore& settings, AiClient& ai,
                                             ModelCache& cache, std::string_view url);

}  // namespace tevask::ai
