#include "activities/ai_error.hpp"

#include "activities/reading.hpp"

namespace tevask::activities {

std::string_view provider_id(Provider provider) {
  return kProviderIds[static_cast<std::size_t>(provider)];
}

Result<Provider> provider_from_name(std::string_view name) {
  return read_enum<Provider>(Json(std::string(name)), kProviderIds);
}

Result<Provider> read_provider(const Json& value) {
  if (!value.is_string() && !value.is_object())
    return fail(json::invalid_type(value, "enum Provider"));
  return read_enum<Provider>(value, kProviderIds);
}

std::string_view error_kind_name(ErrorKind kind) {
  return kErrorKindNames[static_cast<std::size_t>(kind)];
}

namespace {

Status read_kind(ActivityError& e, Json& v) {
  auto kind = read_enum<ErrorKind>(v, kErrorKindNames);
  if (!kind) return fail(std::move(kind.error()));
  e.kind = *kind;
  return {};
}

Status read_error_provider(ActivityError& e, Json& v) {
  auto p = read_provider(v);
  if (!p) return fail(std::move(p.error()));
  e.provider = *p;
  return {};
}

const std::array<Field<ActivityError>, 5> kErrorFields{{
    {"kind", Presence::Required, &read_kind},
    {"message", Presence::Required, &member<&ActivityError::message>},
    {"status", Presence::Nullable, &member<&ActivityError::status>},
    {"provider", Presence::Nullable, &read_error_provider},
    {"detail", Presence::Nullable, &member<&ActivityError::detail>},
}};

}  // namespace

Result<ActivityError> ActivityError::read(Json& value) {
  return read_fields(value, ActivityError{}, kErrorFields, 5, "ActivityError");
}

void write(Writer& w, const ActivityError& e) {
  w.begin_object();
  w.text("kind", error_kind_name(e.kind));
  w.text("message", e.message);
  w.field_opt_int("status", e.status);
  w.key("provider");
  e.provider ? w.string(provider_id(*e.provider)) : w.null();
  w.opt_text("detail", e.detail);
  w.end_object();
}

void activity_error_field(Writer& w, const std::optional<ActivityError>& error) {
  w.key("error");
  if (error)
    write(w, *error);
  else
    w.null();
}

}  // namespace tevask::activities
