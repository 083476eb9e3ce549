/*
 * Turns activities into JSON and back, driven by one table that ties each member to its key, its
 * presence rule and its place in the array form. Reading and the full output use that table as it
 * is. The tail, card and summary outputs use copies of it, made at compile time, in which the
 * function that writes a field or decides to leave it out has been swapped. Origins have a smaller
 * table of their own, chosen by a tag, and statuses are read by name.
 */
#include "activities/activity.hpp"

namespace tevask::activities {
namespace {

using P = json::Presence;
using json::field;
constexpr auto kWhenEmpty = json::Omit::WhenEmpty;

// Fields 0 to 18 (agent to attempts) must be present in the array form: several of them are
// optional without a declared default.
constexpr std::array<json::Field<Activity>, 31> kActivityFields{{
    field<&Activity::agent>("agent", P::Defaulted),
    field<&Activity::id>("id", P::Required),
    field<&Activity::folder>("folder", P::Required),
    field<&Activity::dir, kWhenEmpty>("dir", P::Defaulted),
    field<&Activity::origin>("origin", P::Required),
    field<&Activity::prompt>("prompt", P::Nullable),
    field<&Activity::action>("action", P::Nullable),
    field<&Activity::title>("title", P::Required),
    json::named<&Activity::status, &status_name>("status", P::Required),
    field<&Activity::created_at>("createdAt", P::Required),
    field<&Activity::started_at>("startedAt", P::Nullable),
    field<&Activity::finished_at>("finishedAt", P::Nullable),
    field<&Activity::progress>("progress", P::Nullable),
    field<&Activity::result>("result", P::Nullable),
    field<&Activity::confirmation>("confirmation", P::Nullable),
    field<&Activity::message>("message", P::Nullable),
    field<&Activity::error>("error", P::Nullable),
    field<&Activity::details>("details", P::Required),
    field<&Activity::attempts>("attempts", P::Required),
    field<&Activity::runs>("runs", P::Defaulted),
    field<&Activity::session>("session", P::Nullable),
    field<&Activity::session_number>("sessionNumber", P::Nullable),
    field<&Activity::clarifications>("clarifications", P::Defaulted),
    field<&Activity::explain, kWhenEmpty>("explain", P::Nullable),
    field<&Activity::custom_title>("customTitle", P::Nullable),
    field<&Activity::reads>("reads", P::Defaulted),
    field<&Activity::read_request>("readRequest", P::Nullable),
    field<&Activity::attachment>("attachment", P::Nullable),
    field<&Activity::auto_run, kWhenEmpty>("autoRun", P::Defaulted),
    field<&Activity::delicate, kWhenEmpty>("delicate", P::Defaulted),
    field<&Activity::delicate_reason, kWhenEmpty>("delicateReason", P::Nullable),
}};

// Stands in for the normal writer of "runs", so it gets the whole activity and writes just the
// array, not the key. No runs gives an empty array.
void write_runs_with_tails(json::Writer& w, const Activity& a) {
  w.begin_array();
  for (const auto& run : a.runs) write_with_tail(w, run);
  w.end_array();
}

// Copies the base table and changes one entry, found by its JSON key. The match is by text: if
// "runs" were renamed in kActivityFields alone, this would still compile and the outputs would go
// out whole.
constexpr auto kActivityTailFields = [] {
  auto fields = kActivityFields;
  for (auto& f : fields)
    if (f.key == "runs") f.write = &write_runs_with_tails;
  return fields;
}();

// Keeps the key with an empty array instead of leaving it out, so a reader still finds a list
// there. The activity is not looked at.
void write_empty_list(json::Writer& w, const Activity&) {
  w.begin_array();
  w.end_array();
}

void write_card_runs(json::Writer& w, const Activity& a) {
  w.begin_array();
  // The last argument is true for the final run alone: with three runs the calls get false, false,
  // true.
  for (std::size_t i = 0; i < a.runs.size(); ++i) write_card(w, a.runs[i], i + 1 == a.runs.size());
  w.end_array();
}

void write_summary_runs(json::Writer& w, const Activity& a) {
  w.begin_array();
  for (const auto& run : a.runs) write_summary(w, run);
  w.end_array();
}

// A collapsed card: the steps, attempts and reads it shows only when opened are left empty.
constexpr auto kActivityCardFields = [] {
  auto fields = kActivityFields;
  for (auto& f : fields) {
    if (f.key == "runs") f.write = &write_card_runs;
    // These three lists are emptied and "runs" is shortened; the other fields go out as in the
    // full record, and so will a field added later to kActivityFields.
    if (f.key == "details" || f.key == "attempts" || f.key == "reads") f.write = &write_empty_list;
  }
  return fields;
}();

// A left_out test that holds for whatever activity it is given, so the field it is set on does not
// appear.
bool always(const Activity&) {
  return true;
}

// What the sidebar, the palette and the search read of an activity that no card shows.
constexpr auto kActivitySummaryFields = [] {
  auto fields = kActivityFields;
  for (auto& f : fields) {
    // These five keep their base entries and are written as in the full record.
    if (f.key == "id" || f.key == "folder" || f.key == "title" || f.key == "status" ||
        f.key == "createdAt")
      continue;
    if (f.key == "runs") {
      f.write = &write_summary_runs;
    } else if (f.key == "prompt") {
      // The base table gives prompt, customTitle, session and readRequest no rule for leaving them
      // out; here each one is skipped when it holds nothing.
      f.left_out = json::detail::left_out_if<&Activity::prompt, kWhenEmpty>();
    } else if (f.key == "customTitle") {
      f.left_out = json::detail::left_out_if<&Activity::custom_title, kWhenEmpty>();
    } else if (f.key == "session") {
      f.left_out = json::detail::left_out_if<&Activity::session, kWhenEmpty>();
    } else if (f.key == "readRequest") {
      f.left_out = json::detail::left_out_if<&Activity::read_request, kWhenEmpty>();
    } else {
      // Whatever is not named above is dropped, so a new field stays out of summaries until it
      // gets a branch here. A summary has at most ten of the 31 keys, plus "brief".
      f.left_out = &always;
    }
  }
  return fields;
}();

// A shortened record says so, for the page to ask for the whole one when a view needs it.
void write_brief(json::Writer& w, const Activity& a,
                 std::span<const json::Field<Activity>> fields) {
  // The object is opened here and filled with write_fields, so that the extra flag can join the
  // same object before it is closed.
  w.begin_object();
  json::write_fields(w, a, fields);
  w.flag("brief", true);
  w.end_object();
}

constexpr std::array<json::Field<Origin>, 2> kAiFields{{
    json::named<&Origin::provider, &provider_id>("provider", P::Required),
    field<&Origin::model>("model", P::Required),
}};
// Same order as Origin::Kind, since kOrigin turns positions into kinds by a cast.
constexpr std::array<std::string_view, 2> kOriginKinds = {"quick", "ai"};
constexpr std::array<json::Variant<Origin>, 2> kOriginVariants{{
    {"quick", {}, 0},
    {"ai", kAiFields, 2},
}};
// Position and kind are converted by plain casts, so Kind, kOriginKinds and kOriginVariants must
// keep one order: "ai" is at index 1 and becomes Kind::Ai. A new kind needs an entry at the same
// place in all three.
constexpr json::Variants<Origin> kOrigin{
    .tag = "kind",
    .what = "internally tagged enum Origin",
    .ids = kOriginKinds,
    .variants = kOriginVariants,
    .index_of = [](const Origin& o) { return static_cast<std::size_t>(o.kind); },
    .set_index = [](Origin& o, std::size_t i) { o.kind = static_cast<Origin::Kind>(i); },
};

}  // namespace

Result<Origin> Origin::deserialize(Json& value) {
  return json::read_variant(value, kOrigin);
}

void write(json::Writer& w, const Origin& o) {
  json::write_variant(w, o, kOrigin);
}

Result<Activity> Activity::deserialize(Json& value) {
  // An array of 18 values is refused; one of 19 is long enough, and the twelve fields from "runs"
  // on may be missing. Position decides which field a value belongs to, so a new field belongs at
  // the end of the table.
  return json::read_record(
      value, Activity{}, kActivityFields,
      {.name = "Activity", .array = json::ArrayForm::Sequence, .min_array = 19});
}

// Uses write_record and not write_brief, so the record carries no "brief" mark although its
// outputs may be cut.
void write_with_tails(json::Writer& w, const Activity& a) {
  json::write_record(w, a, kActivityTailFields);
}

void write(json::Writer& w, const Activity& a) {
  json::write_record(w, a, kActivityFields);
}

void write_card(json::Writer& w, const Activity& a) {
  write_brief(w, a, kActivityCardFields);
}

void write_summary(json::Writer& w, const Activity& a) {
  write_brief(w, a, kActivitySummaryFields);
}

void serialize(const Activity& activity, std::string& out) {
  json::TextWriter w(out);
  write(w, activity);
}

}  // namespace tevask::activities

namespace tevask::json {

// The position of the name in kStatusNames is the enum value: "running" is at 2 and gives Running.
// A new status must take the same place in both lists, and the first three places are the ones
// is_active counts as active.
Result<activities::ActivityStatus> Codec<activities::ActivityStatus>::decode(const Json& v) {
  auto index = decode_unit_variant(v, "enum ActivityStatus", activities::kStatusNames);
  if (!index) return fail(std::move(index.error()));
  return static_cast<activities::ActivityStatus>(*index);
}

}  // namespace tevask::json
