// The failure of one provider call or AI request, and the kinds every failure is sorted into.
// It never leaves the AI layer as JSON: activities and the page get it as an ActivityError.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/enum_names.hpp"

namespace tevask::ai {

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

[[nodiscard]] constexpr std::string_view error_kind_name(ErrorKind kind) {
  return kErrorKindNames.name(kind);
}

struct AiError {
  std::string message = {};
  // The provider's or the transport's words, already cut and with keys redacted.
  std::optional<std::string> detail = std::nullopt;
  std::string url = {};
  std::optional<std::uint16_t> status = std::nullopt;
  ErrorKind kind = ErrorKind::ProviderError;

  bool operator==(const AiError&) const = default;
};

}  // namespace tevask::ai
