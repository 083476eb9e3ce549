#include "activities/run.hpp"

#include "activities/reading.hpp"

namespace tevask::activities {
namespace {

using P = Presence;

Status read_kind(Interactive& i, Json& v) {
  auto kind = read_enum<InteractiveKind>(v, kInteractiveKinds, "enum InteractiveKind");
  if (!kind) return fail(std::move(kind.error()));
  i.kind = *kind;
  return {};
}

const std::array<Field<Interactive>, 2> kInteractiveFields{{
    {"kind", P::Required, &read_kind},
    {"label", P::Required, &member<&Interactive::label>},
}};

const std::array<Field<TermRun>, 13> kRunFields{{
    {"command", P::Required, &member<&TermRun::command>},
    {"output", P::Required, &member<&TermRun::output>},
    {"truncated", P::Defaulted, &member<&TermRun::truncated>},
    {"exitCode", P::Nullable, &member<&TermRun::exit_code>},
    {"startedAt", P::Required, &member<&TermRun::started_at>},
    {"durationMs", P::Nullable, &member<&TermRun::duration_ms>},
    {"running", P::Required, &member<&TermRun::running>},
    {"cwd", P::Nullable, &member<&TermRun::cwd>},
    {"skipped", P::Defaulted, &member<&TermRun::skipped>},
    {"interactive", P::Nullable, &member<&TermRun::interactive>},
    {"inputs", P::Defaulted, &member<&TermRun::inputs>},
    {"interrupted", P::Defaulted, &member<&TermRun::interrupted>},
    {"log", P::Nullable, &member<&TermRun::log>},
}};

}  // namespace

Result<Interactive> Interactive::deserialize(Json& value) {
  return read_fields(value, Interactive{}, kInteractiveFields, 2, "Interactive");
}

// The first seven values (command to running) are required in the array form, although
// `truncated` has a default when an object leaves it out.
Result<TermRun> TermRun::deserialize(Json& value) {
  return read_fields(value, TermRun{}, kRunFields, 7, "TermRun");
}

void write(json::Writer& w, const Interactive& i) {
  w.begin_object();
  w.text("kind", kInteractiveKinds.name(i.kind));
  w.text("label", i.label);
  w.end_object();
}

void write(json::Writer& w, const TermRun& r) {
  w.begin_object();
  w.text("command", r.command);
  w.text("output", r.output);
  w.flag("truncated", r.truncated);
  w.field_opt_int("exitCode", r.exit_code);
  w.field_uint("startedAt", r.started_at);
  w.field_opt_int("durationMs", r.duration_ms);
  w.flag("running", r.running);
  w.opt_text("cwd", r.cwd);
  w.strings("skipped", r.skipped);
  if (r.interactive) {
    w.key("interactive");
    write(w, *r.interactive);
  }
  if (!r.inputs.empty()) w.strings("inputs", r.inputs);
  if (r.interrupted) w.flag("interrupted", true);
  if (r.log) w.opt_text("log", r.log);
  w.end_object();
}

}  // namespace tevask::activities
