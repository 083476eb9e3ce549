// Removing API keys from texts that leave the machine for an AI provider.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tevask::secrets {

inline constexpr std::string_view kRedacted = "[clave oculta]";

// A copy of `text` with the given key (trimmed, when 6 bytes or more) and every word that
// starts with a well-known vendor key prefix followed by more than five token characters
// replaced by "[clave oculta]". The key is found in every spelling a reply may give it: in
// another letter case, written with JSON "\u" escapes, or as UTF-16 text read as UTF-8.
[[nodiscard]] std::string redact_secrets(std::string_view text,
                                         std::optional<std::string_view> key = std::nullopt);

}  // namespace tevask::secrets
