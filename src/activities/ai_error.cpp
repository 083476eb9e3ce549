#include "activities/ai_error.hpp"

#include "activities/reading.hpp"

namespace tevask::activities {
namespace {

Status read_kind(ActivityError& e, Json& v) {
  auto kind = read_enum<ErrorKind>(v, kErrorKindNames, "enum ErrorKind");
  if (!kind) return fail(std::move(kind.error()));
  e.kind = *kind;
  return {};
}

const std::array<Field<ActivityError>, 5> kErrorFields{{
    {"kind", Presence::Required, &read_kind},
    {"message", Presence::Required, &member<&ActivityError::message>},
    {"status", Presence::Nullable, &member<&ActivityError::status>},
    {"provider", Presence::Nullable, &member<&ActivityError::provider>},
    {"detail", Presence::Nullable, &member<&ActivityError::detail>},
}};

}  // namespace

Result<ActivityError> ActivityError::deserialize(Json& value) {
  return read_fields(value, ActivityError{}, kErrorFields, 5, "ActivityError", 0, Repeats::Refused);
}

ActivityError ActivityError::with_provider(const ai::AiError& error, Provider provider) {
  return {error.kind, error.message, error.status, provider, error.detail};
}

void write(json::Writer& w, const ActivityError& e) {
  w.begin_object();
  w.text("kind", error_kind_name(e.kind));
  w.text("message", e.message);
  w.field_opt_int("status", e.status);
  w.key("provider");
  e.provider ? w.string(provider_id(*e.provider)) : w.null();
  w.opt_text("detail", e.detail);
  w.end_object();
}

void activity_error_field(json::Writer& w, const std::optional<ActivityError>& error) {
  w.key("error");
  if (error)
    write(w, *error);
  else
    w.null();
}

}  // namespace tevask::activities
