#include "activities/activity.hpp"

#include "activities/reading.hpp"

namespace tevask::activities {
namespace {

using P = Presence;

Status read_status(Activity& a, Json& v) {
  auto s = read_enum<ActivityStatus>(v, kStatusNames, "enum ActivityStatus");
  if (!s) return fail(std::move(s.error()));
  a.status = *s;
  return {};
}

// Fields 0 to 18 (agent to attempts) must be present in the array form: several of them are
// optional without a declared default.
const std::array<Field<Activity>, 30> kActivityFields{{
    {"agent", P::Defaulted, &member<&Activity::agent>},
    {"id", P::Required, &member<&Activity::id>},
    {"folder", P::Required, &member<&Activity::folder>},
    {"dir", P::Defaulted, &member<&Activity::dir>},
    {"origin", P::Required, &member<&Activity::origin>},
    {"prompt", P::Nullable, &member<&Activity::prompt>},
    {"action", P::Nullable, &member<&Activity::action>},
    {"title", P::Required, &member<&Activity::title>},
    {"status", P::Required, &read_status},
    {"createdAt", P::Required, &member<&Activity::created_at>},
    {"startedAt", P::Nullable, &member<&Activity::started_at>},
    {"finishedAt", P::Nullable, &member<&Activity::finished_at>},
    {"progress", P::Nullable, &member<&Activity::progress>},
    {"result", P::Nullable, &member<&Activity::result>},
    {"confirmation", P::Nullable, &member<&Activity::confirmation>},
    {"message", P::Nullable, &member<&Activity::message>},
    {"error", P::Nullable, &member<&Activity::error>},
    {"details", P::Required, &member<&Activity::details>},
    {"attempts", P::Required, &member<&Activity::attempts>},
    {"runs", P::Defaulted, &member<&Activity::runs>},
    {"session", P::Nullable, &member<&Activity::session>},
    {"sessionNumber", P::Nullable, &member<&Activity::session_number>},
    {"clarifications", P::Defaulted, &member<&Activity::clarifications>},
    {"explain", P::Nullable, &member<&Activity::explain>},
    {"customTitle", P::Nullable, &member<&Activity::custom_title>},
    {"reads", P::Defaulted, &member<&Activity::reads>},
    {"readRequest", P::Nullable, &member<&Activity::read_request>},
    {"attachment", P::Nullable, &member<&Activity::attachment>},
    {"autoRun", P::Defaulted, &member<&Activity::auto_run>},
    {"delicate", P::Defaulted, &member<&Activity::delicate>},
}};

const std::array<Field<Origin>, 2> kAiFields{{
    {"provider", P::Required, &member<&Origin::provider>},
    {"model", P::Required, &member<&Origin::model>},
}};
const std::array<Field<Origin>, 0> kQuickFields{};
constexpr std::array<std::string_view, 2> kOriginKinds = {"quick", "ai"};

}  // namespace

Result<Origin> Origin::deserialize(Json& value) {
  auto tag = read_tag(value, "kind", kOriginKinds, "internally tagged enum Origin");
  if (!tag) return fail(std::move(tag.error()));
  if (*tag == 0) return read_fields(value, Origin{}, kQuickFields, 0, "quick", 1);
  return read_fields(value, Origin::ai(Provider::Gemini, {}), kAiFields, 2, "ai", 1);
}

void write(json::Writer& w, const Origin& o) {
  w.begin_object();
  if (o.kind == Origin::Kind::Quick) {
    w.text("kind", "quick");
  } else {
    w.text("kind", "ai");
    w.text("provider", provider_id(o.provider));
    w.text("model", o.model);
  }
  w.end_object();
}

Result<Activity> Activity::deserialize(Json& value) {
  return read_fields(value, Activity{}, kActivityFields, 19, "Activity");
}

namespace {

template <class T>
void optional_record(json::Writer& w, std::string_view key, const std::optional<T>& value) {
  w.key(key);
  if (value)
    write(w, *value);
  else
    w.null();
}

template <class T>
void list(json::Writer& w, std::string_view key, const std::vector<T>& items) {
  w.key(key);
  w.begin_array();
  for (const auto& item : items) write(w, item);
  w.end_array();
}

}  // namespace

void write(json::Writer& w, const Activity& a) {
  w.begin_object();
  w.key("agent");
  write(w, a.agent);
  w.text("id", a.id);
  w.text("folder", a.folder);
  if (!a.dir.empty()) w.text("dir", a.dir);
  w.key("origin");
  write(w, a.origin);
  w.opt_text("prompt", a.prompt);
  optional_record(w, "action", a.action);
  w.text("title", a.title);
  w.text("status", status_name(a.status));
  w.field_uint("createdAt", a.created_at);
  w.field_opt_int("startedAt", a.started_at);
  w.field_opt_int("finishedAt", a.finished_at);
  optional_record(w, "progress", a.progress);
  optional_record(w, "result", a.result);
  optional_record(w, "confirmation", a.confirmation);
  w.opt_text("message", a.message);
  activity_error_field(w, a.error);
  list(w, "details", a.details);
  list(w, "attempts", a.attempts);
  list(w, "runs", a.runs);
  w.opt_text("session", a.session);
  w.field_opt_int("sessionNumber", a.session_number);
  list(w, "clarifications", a.clarifications);
  if (a.explain) w.opt_text("explain", a.explain);
  w.opt_text("customTitle", a.custom_title);
  list(w, "reads", a.reads);
  optional_record(w, "readRequest", a.read_request);
  optional_record(w, "attachment", a.attachment);
  if (a.auto_run) w.flag("autoRun", true);
  if (a.delicate) w.flag("delicate", true);
  w.end_object();
}

void serialize(const Activity& activity, std::string& out) {
  json::TextWriter w(out);
  write(w, activity);
}

}  // namespace tevask::activities
