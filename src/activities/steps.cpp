/*
 * Steps, their params and attempts go to JSON and back through one constexpr field table per type.
 * The reader and the writer of a type share its table, so a key renamed there changes in both
 * directions at once. Kinds travel as names and come back as an index that is cast to the enum.
 */
#include "activities/steps.hpp"

namespace tevask::activities {
namespace {

using P = json::Presence;
using json::field;
constexpr auto kSequence = json::ArrayForm::Sequence;

// Row order matters as well as the keys: in the array form the values follow the rows, so ["x",
// "y"] gives name x and value y.
constexpr std::array<json::Field<Param>, 2> kParamFields{{
    field<&Param::name>("name", P::Required),
    field<&Param::value>("value", P::Required),
}};

// No field of a step has a declared default: the array form needs all eleven.
constexpr std::array<json::Field<DetailStep>, 11> kStepFields{{
    json::named<&DetailStep::kind, &step_kind_name>("kind", P::Required),
    field<&DetailStep::title>("title", P::Required),
    field<&DetailStep::operation>("operation", P::Required),
    field<&DetailStep::program>("program", P::Nullable),
    field<&DetailStep::args>("args", P::Required),
    field<&DetailStep::cwd>("cwd", P::Nullable),
    field<&DetailStep::params>("params", P::Required),
    field<&DetailStep::exit_code>("exitCode", P::Nullable),
    field<&DetailStep::output>("output", P::Nullable),
    field<&DetailStep::error>("error", P::Nullable),
    field<&DetailStep::duration_ms>("durationMs", P::Nullable),
}};

// The array form needs all five values. A missing message is written there as null, not by ending
// the array early.
constexpr std::array<json::Field<Attempt>, 5> kAttemptFields{{
    json::named<&Attempt::provider, &provider_id>("provider", P::Required),
    field<&Attempt::model>("model", P::Required),
    field<&Attempt::at>("at", P::Required),
    field<&Attempt::ok>("ok", P::Required),
    field<&Attempt::message>("message", P::Nullable),
}};

}  // namespace

Result<Param> Param::deserialize(Json& value) {
  return json::read_record(value, Param{}, kParamFields,
                           {.name = "Param", .array = kSequence, .min_array = 2});
}
// `min_array` repeats the row count of `kStepFields`, so the two must be changed together when a
// field is added.
Result<DetailStep> DetailStep::deserialize(Json& value) {
  return json::read_record(value, DetailStep{}, kStepFields,
                           {.name = "DetailStep", .array = kSequence, .min_array = 11});
}
Result<Attempt> Attempt::deserialize(Json& value) {
  return json::read_record(value, Attempt{}, kAttemptFields,
                           {.name = "Attempt", .array = kSequence, .min_array = 5});
}

void write(json::Writer& w, const Param& p) {
  json::write_record(w, p, kParamFields);
}
void write(json::Writer& w, const DetailStep& s) {
  json::write_record(w, s, kStepFields);
}
void write(json::Writer& w, const Attempt& a) {
  json::write_record(w, a, kAttemptFields);
}

}  // namespace tevask::activities

namespace tevask::json {

// An unknown name returns the decoder's error before the cast, so the cast only sees an index into
// `kStepKinds`: "command" is at index 1 and gives `StepKind::Command`.
Result<activities::StepKind> Codec<activities::StepKind>::decode(const Json& v) {
  auto index = decode_unit_variant(v, "enum StepKind", activities::kStepKinds);
  if (!index) return fail(std::move(index.error()));
  return static_cast<activities::StepKind>(*index);
}

}  // namespace tevask::json
