// The failure record an activity carries, with the AI provider it names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ai/provider.hpp"
#include "base/enum_names.hpp"
#include "base/json.hpp"
#include "base/json_record.hpp"
#include "base/json_writer.hpp"

namespace tevask::activities {

using ai::Provider;
using ai::provider_id;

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

inline constexpr EnumNames<ErrorKind, 9> kErrorKindNames{
    {"keyRejected", "modelNoAccess", "quotaExhausted", "rateLimited", "connection", "providerError",
     "invalidResponse", "notConfigured", "actionFailed"}};

[[nodiscard]] inline std::string_view error_kind_name(ErrorKind kind) {
  return kErrorKindNames.name(kind);
}

struct ActivityError {
  ErrorKind kind = ErrorKind::ActionFailed;
  std::string message;
  std::optional<std::uint16_t> status;
  std::optional<Provider> provider;
  std::optional<std::string> detail;

  bool operator==(const ActivityError&) const = default;
  // A key given twice is refused, unlike in the activity's own records.
  static Result<ActivityError> deserialize(Json& value);
};

void write(json::Writer& w, const ActivityError& error);

}  // namespace tevask::activities

namespace tevask::json {
template <>
struct Codec<activities::ErrorKind> {
  static Result<activities::ErrorKind> decode(const Json& v);
};
}  // namespace tevask::json
