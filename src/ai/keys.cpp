/*
 * Tries the sources in a fixed order: typed text, stored key, then the cases that need no key, and
 * otherwise NotConfigured. Typed text that is blank after trimming counts as not typed and falls
 * through to the store.
 */
#include "ai/keys.hpp"

#include <algorithm>

#include "ai/provider_settings.hpp"
#include "base/text.hpp"

namespace tevask::ai {
namespace {

AiError key_error(ErrorKind kind, std::string message) {
  return AiError{.message = std::move(message), .kind = kind};
}

}  // namespace

std::expected<ResolvedKey, AiError> resolve_provider_key(const settings::SettingsStore& settings,
                                                         secrets::KeyStore& keys, Provider provider,
                                                         std::optional<std::string_view> typed) {
  if (typed) {
    std::string_view key = text::trim(*typed);
    if (!key.empty()) {
      // Checked before anything is asked of the store: a typed key is never mixed with it.
      if (std::ranges::any_of(key, [](char c) {
            auto b = static_cast<unsigned char>(c);
            // An inner space (0x20) is refused, and so is "ñ", whose UTF-8 bytes start at 0xC3.
            return b < 0x21 || b > 0x7E;
          }))
        return std::unexpected(
            key_error(ErrorKind::KeyRejected,
                      "La clave contiene espacios, saltos de línea o caracteres no válidos."));
      return ResolvedKey{std::string(key), true};
    }
  }
  auto stored = keys.read(provider);
  // A store that cannot be read ends the call, even for providers that could go without a key.
  if (!stored) return std::unexpected(key_error(ErrorKind::NotConfigured, stored.error()));
  if (*stored) return ResolvedKey{std::string((*stored)->view()), false};
  // Tested after the read, so a key stored for the local server is still used.
  if (provider == Provider::Local) return ResolvedKey{};
  if (provider == Provider::Gemini &&
      provider_model(settings.snapshot().providers, Provider::Gemini) == kFreeModel &&
      std::ranges::none_of(kCloudProviders, [&](Provider p) { return keys.has(p); }))
    return ResolvedKey{};
  return std::unexpected(key_error(
      ErrorKind::NotConfigured,
      "Todavía no has añadido una clave de " + std::string(display_name(provider)) + "."));
}

}  // namespace tevask::ai
