// The AI provider and the failure record as an activity carries them. The AI layer builds on
// these; the activity tree needs their stored form and reading rules.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "activities/writer.hpp"
#include "json.hpp"

namespace tevask::activities {

enum class Provider : std::uint8_t { Gemini, Claude, Openai, Grok, Local };

inline constexpr std::array<std::string_view, 5> kProviderIds = {"gemini", "claude", "openai",
                                                                 "grok", "local"};

[[nodiscard]] std::string_view provider_id(Provider provider);
// Exact, case-sensitive; any other text is refused with the five ids listed.
[[nodiscard]] Result<Provider> provider_from_name(std::string_view name);
// A string holding the id, or the one-key object {"id": null}.
[[nodiscard]] Result<Provider> read_provider(const Json& value);

enum class ErrorKind : std::uint8_t {
  KeyRejected,
  ModelNoAccess,
  QuotaExhausted,
  RateLimited,
  Connection,
  ProviderError,
  InvalidResponse,
  NotConfigured,
  ActionFailed,
};

inline constexpr std::array<std::string_view, 9> kErrorKindNames = {
    "keyRejected",   "modelNoAccess",   "quotaExhausted", "rateLimited", "connection",
    "providerError", "invalidResponse", "notConfigured",  "actionFailed"};

[[nodiscard]] std::string_view error_kind_name(ErrorKind kind);

struct ActivityError {
  ErrorKind kind = ErrorKind::ActionFailed;
  std::string message;
  std::optional<std::uint16_t> status;
  std::optional<Provider> provider;
  std::optional<std::string> detail;

  bool operator==(const ActivityError&) const = default;
  static Result<ActivityError> read(Json& value);
};

void write(Writer& w, const ActivityError& error);
// The `error` member of a record: the object, or null.
void activity_error_field(Writer& w, const std::optional<ActivityError>& error);

}  // namespace tevask::activities

namespace tevask::json {
template <>
struct Codec<activities::Provider> {
  static Result<activities::Provider> decode(const Json& v) { return activities::read_provider(v); }
};
}  // namespace tevask::json
