/*
 * Reads and writes the failure record of an activity through one field table, and builds that
 * record from an AI call's error. Error kinds are decoded by their position in a list of names.
 */
#include "activities/ai_error.hpp"

namespace tevask::activities {
namespace {

using P = json::Presence;

constexpr std::array<json::Field<ActivityError>, 5> kErrorFields{{
    json::named<&ActivityError::kind, &error_kind_name>("kind", P::Required),
    json::field<&ActivityError::message>("message", P::Required),
    json::field<&ActivityError::status>("status", P::Nullable),
    json::named<&ActivityError::provider, &provider_id>("provider", P::Nullable),
    json::field<&ActivityError::detail>("detail", P::Nullable),
}};

// All five values must be there in the array form, even the nullable ones: an array of four is
// refused.
constexpr json::Rules kErrorRules{.name = "ActivityError",
                                  .repeats = json::Repeats::Refused,
                                  .array = json::ArrayForm::Sequence,
                                  .min_array = 5};

}  // namespace

Result<ActivityError> ActivityError::deserialize(Json& value) {
  return json::read_record(value, ActivityError{}, kErrorFields, kErrorRules);
}

ActivityError ActivityError::with_provider(const ai::AiError& error, Provider provider) {
  // Filled by position, so the order must follow the members of ActivityError: kind, message,
  // status, provider, detail.
  return {error.kind, error.message, error.status, provider, error.detail};
}

void write(json::Writer& w, const ActivityError& e) {
  json::write_record(w, e, kErrorFields);
}

}  // namespace tevask::activities

namespace tevask::json {

Result<activities::ErrorKind> Codec<activities::ErrorKind>::decode(const Json& v) {
  auto index = decode_unit_variant(v, "enum ErrorKind", activities::kErrorKindNames);
  if (!index) return fail(std::move(index.error()));
  // The cast needs kErrorKindNames to list the names in the order of ErrorKind.
  return static_cast<activities::ErrorKind>(*index);
}

}  // namespace tevask::json
