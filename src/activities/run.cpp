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

std::string_view record_tail(const TermRun& r) {
  auto text = r.output.view();
  return text.substr(term::tail_cut(text, r.running ? kSnapshotTail : kCardTail));
}

void write_output_tail(json::Writer& w, const TermRun& r) {
  w.string(record_tail(r));
}

void write_truncated_tail(json::Writer& w, const TermRun& r) {
  w.boolean(r.truncated || record_tail(r).size() != r.output.size());
}

constexpr std::array<json::Field<TermRun>, 13> kRunTailFields = [] {
  auto fields = kRunFields;
  for (auto& f : fields) {
    if (f.key == "output") f.write = &write_output_tail;
    if (f.key == "truncated") f.write = &write_truncated_tail;
  }
  return fields;
}();

// A finished run on a card keeps only the lines a collapsed card shows: its last run's last
// lines, nothing of the runs before it, whose rows show collapsed; a running one keeps the
// snapshot's tail, where its live output goes on from.
template <std::size_t Tail>
std::string_view card_tail(const TermRun& r) {
  auto text = r.output.view();
  return text.substr(term::tail_cut(text, r.running ? kSnapshotTail : Tail));
}

template <std::size_t Tail>
void write_card_output(json::Writer& w, const TermRun& r) {
  w.string(card_tail<Tail>(r));
}

template <std::size_t Tail>
void write_card_truncated(json::Writer& w, const TermRun& r) {
  w.boolean(r.truncated || card_tail<Tail>(r).size() != r.output.size());
}

template <std::size_t Tail>
constexpr std::array<json::Field<TermRun>, 13> card_fields() {
  auto fields = kRunFields;
  for (auto& f : fields) {
    if (f.key == "output") f.write = &write_card_output<Tail>;
    if (f.key == "truncated") f.write = &write_card_truncated<Tail>;
  }
  return fields;
}

constexpr auto kRunCardFields = card_fields<kCardTail>();
constexpr auto kRunFoldedFields = card_fields<0>();

bool always(const TermRun&) {
  return true;
}

bool no_failure(const TermRun& r) {
  return r.exit_code.value_or(0) == 0;
}

// What the sidebar and the search read of a run: its command and a failure; no output, which
// the page asks for when it shows one.
constexpr std::array<json::Field<TermRun>, 13> kRunSummaryFields = [] {
  auto fields = kRunFields;
  for (auto& f : fields) {
    if (f.key == "command") continue;
    if (f.key == "exitCode")
      f.left_out = &no_failure;
    else if (f.key == "running")
      f.left_out = json::detail::left_out_if<&TermRun::running, kWhenEmpty>();
    else if (f.key == "interrupted")
      f.left_out = json::detail::left_out_if<&TermRun::interrupted, kWhenEmpty>();
    else
      f.left_out = &always;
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

void RunOutput::settle() {
  term::settle_buffer(buf_, start_);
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

void write_card(json::Writer& w, const TermRun& r, bool last) {
  json::write_record(w, r, last ? kRunCardFields : kRunFoldedFields);
}

void write_summary(json::Writer& w, const TermRun& r) {
  json::write_record(w, r, kRunSummaryFields);
}

}  // namespace tevask::activities

namespace tevask::json {

Result<activities::InteractiveKind> Codec<activities::InteractiveKind>::decode(const Json& v) {
  auto index = decode_unit_variant(v, "enum InteractiveKind", activities::kInteractiveKinds);
  if (!index) return fail(std::move(index.error()));
  return static_cast<activities::InteractiveKind>(*index);
}

}  // namespace tevask::json
