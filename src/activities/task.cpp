/*
 * Turns tasks and proposals into JSON and back, and decides whether two proposals are the same.
 * One field table per record serves both directions, so a key added there is read and written
 * alike. Reading fills a default-constructed record by its table. Comparison checks the two
 * strings before it walks the arguments, whose member order is ignored at any depth.
 */
#include "activities/task.hpp"

namespace tevask::activities {
namespace {

using P = json::Presence;
using json::field;
constexpr auto kSequence = json::ArrayForm::Sequence;

// The arguments are kept as the model gave them, a repeated key resolved as a plain parse would.
Result<void> read_args(Proposal& p, Json& v) {
  // This has to come before the move. same_value counts members, and {"a":1,"a":2} left as it is
  // would have size 2 instead of 1.
  json::keep_last_of_repeated_keys(v);
  p.args = std::move(v);
  return {};
}

constexpr std::array<json::Field<Proposal>, 3> kProposalFields{{
    field<&Proposal::name>("name", P::Required),
    json::read_with(field<&Proposal::args>("args", P::Required), &read_args),
    field<&Proposal::destination>("destination", P::Required),
}};

constexpr std::array<json::Field<Task>, 10> kTaskFields{{
    field<&Task::plan>("plan", P::Defaulted),
    field<&Task::step>("step", P::Defaulted),
    field<&Task::paused>("paused", P::Defaulted),
    field<&Task::revision>("revision", P::Defaulted),
    field<&Task::changes>("changes", P::Defaulted),
    field<&Task::pending>("pending", P::Nullable),
    field<&Task::evidence>("evidence", P::Defaulted),
    field<&Task::needs_check>("needsCheck", P::Defaulted),
    field<&Task::continue_native>("continueNative", P::Defaulted),
    field<&Task::calls>("calls", P::Defaulted),
}};

// Objects compare as sets of members; arrays and scalars as they are.
bool same_value(const Json& a, const Json& b) {
  if (a.is_object() && b.is_object()) {
    // With unique keys, equal sizes and a match in b for each member of a leave no room for an
    // extra member in b.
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
  return json::read_record(value, Proposal{}, kProposalFields,
                           {.name = "Proposal", .array = kSequence, .min_array = 3});
}

// No task field is required, so an empty array is long enough; a proposal requires all three of
// its fields.
Result<Task> Task::deserialize(Json& value) {
  return json::read_record(value, Task{}, kTaskFields,
                           {.name = "Task", .array = kSequence, .min_array = 0});
}

void write(json::Writer& w, const Proposal& p) {
  json::write_record(w, p, kProposalFields);
}

void write(json::Writer& w, const Task& t) {
  json::write_record(w, t, kTaskFields);
}

bool same_proposal(const Proposal& a, const Proposal& b) {
  return a.name == b.name && a.destination == b.destination && same_value(a.args, b.args);
}

}  // namespace tevask::activities
