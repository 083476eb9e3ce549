// The connection test of the page's provider settings: one minimal request in the provider's
// own dialect, timed; only an answered test adopts the typed key, the model and the provider.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "activities/ai_error.hpp"
#include "ai/provider.hpp"
#include "base/json_writer.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::app {

struct ConnectionCheck {
  bool ok = false;
  ai::Provider provider = ai::Provider::Gemini;
  std::string model;  // trimmed
  std::uint64_t latency_ms = 0;
  std::optional<activities::ActivityError> error;
  bool saved = false;  // a typed key was stored after the provider answered
};

void write(json::Writer& w, const ConnectionCheck& result);

// Every outcome is inside the result; nothing here fails. Blocks for the request.
[[nodiscard]] ConnectionCheck check_connection(AppState& state, ai::Provider provider,
                                               std::string_view model,
                                               std::optional<std::string_view> typed_key);

}  // namespace tevask::app
