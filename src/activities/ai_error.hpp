// The failure record an activity carries, with the AI provider it names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ai/error.hpp"
#include "ai/provider.hpp"
#include "base/enum_names.hpp"
#include "base/json.hpp"
#include "base/json_record.hpp"
#include "base/json_writer.hpp"

namespace tevask::activities {

using ai::Provider;
using ai::provider_id;

using ai::error_kind_name;
using ai::ErrorKind;
using ai::kErrorKindNames;

struct ActivityError {
  ErrorKind kind = ErrorKind::ActionFailed;
  std::string message;
  std::optional<std::uint16_t> status;
  std::optional<Provider> provider;
  std::optional<std::string> detail;

  bool operator==(const ActivityError&) const = default;
  // The error of a call to `provider`; the address called stays behind.
  [[nodiscard]] static ActivityError with_provider(const ai::AiError& error, Provider provider);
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
