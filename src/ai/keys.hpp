// Which API key one provider call uses: the key the user just typed, the stored one, or none
// for the local server and for the hosted free model while no cloud provider has a key.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ai/error.hpp"
#include "ai/provider.hpp"
#include "secrets/key_store.hpp"
#include "settings/store.hpp"

namespace tevask::ai {

struct ResolvedKey {
  std::string key;     // empty when the call needs none
  bool typed = false;  // the caller's own key, not the stored one
};

// The failure has no status, detail or address: the caller turns it into the ActivityError of
// the provider it asked (ActivityError::with_provider). May wait for the secret store.
[[nodiscard]] std::expected<ResolvedKey, AiError> resolve_provider_key(
    const settings::SettingsStore& settings, secrets::KeyStore& keys, Provider provider,
    std::optional<std::string_view> typed);

}  // namespace tevask::ai
