#include "activities/run.hpp"

#include "term/text.hpp"

namespace tevask::activities {
namespace {

using P = json::Presence;
using json::field;
constexpr auto kWhenEmpty = json::Omit::WhenEmpty;

constexpr std::array<json::Field<Interactive>, 2> kInteractiveFields{{
    json::named<&Interactive::kind, &interactive_kind_name>("kind", P::Required),
    field<&Interactive::label>("label", P::Required),
}};

// The first seven values (command to running) are required in the array form, although
// `truncated` has a default when an object leaves it out.
constexpr std::array<json::Field<TermRun>, 13> kRunFields{{
    field<&TermRun::command>("command", P::Required),
    field<&TermRun::output>("output", P::Required),
    field<&TermRun::truncated>("truncated", P::Defaulted),
    field<&TermRun::exit_code>("exitCode", P::Nullable),
    field<&TermRun::started_at>("startedAt", P::Required),
    field<&TermRun::duration_ms>("durationMs", P::Nullable),
    field<&TermRun::running>("running", P::Required),
    field<&TermRun::cwd>("cwd", P::Nullable),
    field<&TermRun::skipped>("skipped", P::Defaulted),
    field<&TermRun::interactive, kWhenEmpty>("interactive", P::Nullable),
    field<&TermRun::inputs, kWhenEmpty>("inputs", P::Defaulted),
    field<&TermRun::interrupted, kWhenEmpty>("interrupted", P::Defaulted),
    field<&TermRun::log, kWhenEmpty>("log", P::Nullable),
}};

std::string_view snapshot_tail(const TermRun& r) {
  auto text = r.output.view();
  return text.substr(term::tail_cut(text, kSnapshotTail));
}

void write_output_tail(json::Writer& w, const TermRun& r) {
  w.string(snapshot_tail(r));
}

void write_truncated_tail(json::Writer& w, const TermRun& r) {
  w.boolean(r.truncated || snapshot_tail(r).size() != r.output.size());
}

constexpr std::array<json::Field<TermRun>, 13> kRunTailFields = [] {
  auto fields = kRunFields;
  for (auto& f : fields) {
    if (f.key == "output") f.write = &write_output_tail;
    if (f.key == "truncated") f.write = &write_truncated_tail;
  }
  return fields;
}();

}  // namespace

bool RunOutput::keep_tail(std::size_t max) {
  auto cut = term::tail_cut(view(), max);
  if (cut == 0) return false;
  start_ += cut;
  // Dropping the dead front only once it outweighs what is kept: each byte is moved at most
  // a bounded number of times, whatever the chunk size.
  if (start_ > buf_.size() - start_) {
    buf_.erase(0, start_);
    start_ = 0;
  }
  return true;
}

Result<RunOutput> RunOutput::deserialize(Json& value) {
  if (!value.is_string()) return fail(json::invalid_type(value, "a string"));
  return RunOutput(std::move(value.get_ref<std::string&>()));
}

void write(json::Writer& w, const RunOutput& output) {
  w.string(output.view());
}

Result<Interactive> Interactive::deserialize(Json& value) {
  return json::read_record(
      value, Interactive{}, kInteractiveFields,
      {.name = "Interactive", .array = json::ArrayForm::Sequence, .min_array = 2});
}

Result<TermRun> TermRun::deserialize(Json& value) {
  return json::read_record(value, TermRun{}, kRunFields,
                           {.name = "TermRun", .array = json::ArrayForm::Sequence, .min_array = 7});
}

void write(json::Writer& w, const Interactive& i) {
  json::write_record(w, i, kInteractiveFields);
}

void write(json::Writer& w, const TermRun& r) {
  json::write_record(w, r, kRunFields);
}

void write_with_tail(json::Writer& w, const TermRun& r) {
  json::write_record(w, r, kRunTailFields);
}

}  // namespace tevask::activities

namespace tevask::json {

Result<activities::InteractiveKind> Codec<activities::InteractiveKind>::decode(const Json& v) {
  auto index = decode_unit_variant(v, "enum InteractiveKind", activities::kInteractiveKinds);
  if (!index) return fail(std::move(index.error()));
  return static_cast<activities::InteractiveKind>(*index);
}

}  // namespace tevask::json
