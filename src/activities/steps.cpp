#include "activities/steps.hpp"

#include "activities/reading.hpp"

namespace tevask::activities {
namespace {

using P = Presence;

Status read_kind(DetailStep& s, Json& v) {
  auto kind = read_enum<StepKind>(v, kStepKinds, "enum StepKind");
  if (!kind) return fail(std::move(kind.error()));
  s.kind = *kind;
  return {};
}

const std::array<Field<Param>, 2> kParamFields{{
    {"name", P::Required, &member<&Param::name>},
    {"value", P::Required, &member<&Param::value>},
}};

// No field of a step has a declared default: the array form needs all eleven.
const std::array<Field<DetailStep>, 11> kStepFields{{
    {"kind", P::Required, &read_kind},
    {"title", P::Required, &member<&DetailStep::title>},
    {"operation", P::Required, &member<&DetailStep::operation>},
    {"program", P::Nullable, &member<&DetailStep::program>},
    {"args", P::Required, &member<&DetailStep::args>},
    {"cwd", P::Nullable, &member<&DetailStep::cwd>},
    {"params", P::Required, &member<&DetailStep::params>},
    {"exitCode", P::Nullable, &member<&DetailStep::exit_code>},
    {"output", P::Nullable, &member<&DetailStep::output>},
    {"error", P::Nullable, &member<&DetailStep::error>},
    {"durationMs", P::Nullable, &member<&DetailStep::duration_ms>},
}};

const std::array<Field<Attempt>, 5> kAttemptFields{{
    {"provider", P::Required, &member<&Attempt::provider>},
    {"model", P::Required, &member<&Attempt::model>},
    {"at", P::Required, &member<&Attempt::at>},
    {"ok", P::Required, &member<&Attempt::ok>},
    {"message", P::Nullable, &member<&Attempt::message>},
}};

}  // namespace

Result<Param> Param::deserialize(Json& value) {
  return read_fields(value, Param{}, kParamFields, 2, "Param");
}
Result<DetailStep> DetailStep::deserialize(Json& value) {
  return read_fields(value, DetailStep{}, kStepFields, 11, "DetailStep");
}
Result<Attempt> Attempt::deserialize(Json& value) {
  return read_fields(value, Attempt{}, kAttemptFields, 5, "Attempt");
}

void write(json::Writer& w, const Param& p) {
  w.begin_object();
  w.text("name", p.name);
  w.text("value", p.value);
  w.end_object();
}

void write(json::Writer& w, const DetailStep& s) {
  w.begin_object();
  w.text("kind", kStepKinds.name(s.kind));
  w.text("title", s.title);
  w.text("operation", s.operation);
  w.opt_text("program", s.program);
  w.strings("args", s.args);
  w.opt_text("cwd", s.cwd);
  w.key("params");
  w.begin_array();
  for (const auto& p : s.params) write(w, p);
  w.end_array();
  w.field_opt_int("exitCode", s.exit_code);
  w.opt_text("output", s.output);
  w.opt_text("error", s.error);
  w.field_opt_int("durationMs", s.duration_ms);
  w.end_object();
}

void write(json::Writer& w, const Attempt& a) {
  w.begin_object();
  w.text("provider", provider_id(a.provider));
  w.text("model", a.model);
  w.field_uint("at", a.at);
  w.flag("ok", a.ok);
  w.opt_text("message", a.message);
  w.end_object();
}

}  // namespace tevask::activities
