#include "activities/task.hpp"

#include "activities/reading.hpp"

namespace tevask::activities {
namespace {

using P = Presence;

Status read_args(Proposal& p, Json& v) {
  keep_last_of_repeated_keys(v);
  p.args = std::move(v);
  return {};
}

const std::array<Field<Proposal>, 3> kProposalFields{{
    {"name", P::Required, &member<&Proposal::name>},
    {"args", P::Required, &read_args},
    {"destination", P::Required, &member<&Proposal::destination>},
}};

const std::array<Field<Task>, 10> kTaskFields{{
    {"plan", P::Defaulted, &member<&Task::plan>},
    {"step", P::Defaulted, &member<&Task::step>},
    {"paused", P::Defaulted, &member<&Task::paused>},
    {"revision", P::Defaulted, &member<&Task::revision>},
    {"changes", P::Defaulted, &member<&Task::changes>},
    {"pending", P::Nullable, &member<&Task::pending>},
    {"evidence", P::Defaulted, &member<&Task::evidence>},
    {"needsCheck", P::Defaulted, &member<&Task::needs_check>},
    {"continueNative", P::Defaulted, &member<&Task::continue_native>},
    {"calls", P::Defaulted, &member<&Task::calls>},
}};

// Objects compare as sets of members; arrays and scalars as they are.
bool same_value(const Json& a, const Json& b) {
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !same_value(*it, *other)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same_value(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

}  // namespace

Result<Proposal> Proposal::deserialize(Json& value) {
  return read_fields(value, Proposal{}, kProposalFields, 3, "Proposal");
}

Result<Task> Task::deserialize(Json& value) {
  return read_fields(value, Task{}, kTaskFields, 0, "Task");
}

void write(json::Writer& w, const Proposal& p) {
  w.begin_object();
  w.text("name", p.name);
  w.key("args");
  w.value(p.args);
  w.text("destination", p.destination);
  w.end_object();
}

void write(json::Writer& w, const Task& t) {
  w.begin_object();
  w.strings("plan", t.plan);
  w.field_uint("step", t.step);
  w.flag("paused", t.paused);
  w.field_uint("revision", t.revision);
  w.strings("changes", t.changes);
  w.key("pending");
  if (t.pending)
    write(w, *t.pending);
  else
    w.null();
  w.text("evidence", t.evidence);
  w.flag("needsCheck", t.needs_check);
  w.flag("continueNative", t.continue_native);
  w.field_uint("calls", t.calls);
  w.end_object();
}

bool same_proposal(const Proposal& a, const Proposal& b) {
  return a.name == b.name && a.destination == b.destination && same_value(a.args, b.args);
}

}  // namespace tevask::activities
