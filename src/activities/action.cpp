/*
 * Builds actions and moves actions and results between memory and tagged JSON. An action's fields
 * are described by tables that serve both reading and writing through one variant description. A
 * result has no table here: its tag picks the record type, and that record reads or writes its own
 * members. Tags are matched by position, so the enums, the name lists, the variant table and the
 * alternatives of the result's variant must keep the same order.
 */
#include "activities/action.hpp"

#include <fmt/format.h>

namespace tevask::activities {

Action Action::large_files(std::uint32_t limit, bool hide_technical) {
  auto a = of(Type::LargeFiles);
  a.limit = limit;
  a.hide_technical = hide_technical;
  return a;
}
Action Action::run_script(std::string name) {
  auto a = of(Type::RunScript);
  a.name = std::move(name);
  return a;
}
Action Action::run_command(std::string id, std::string title, std::string command) {
  auto a = of(Type::RunCommand);
  a.id = std::move(id);
  a.title = std::move(title);
  a.command = std::move(command);
  return a;
}
// Takes the command first and the title last, the reverse of `run_command`; both are strings, so
// swapped arguments would still compile.
Action Action::exec(std::string command, std::string title) {
  auto a = of(Type::Exec);
  a.command = std::move(command);
  a.title = std::move(title);
  return a;
}

namespace {

using P = json::Presence;
using json::field;

constexpr std::array<json::Field<Action>, 2> kLargeFiles{{
    field<&Action::limit>("limit", P::Required),
    field<&Action::hide_technical>("hideTechnical", P::Defaulted),
}};
constexpr std::array<json::Field<Action>, 1> kRunScript{{
    field<&Action::name>("name", P::Required),
}};
// The one required field comes first and matches the minimum array length of 1 given for this
// variant below; changing which fields are required means changing that number too.
constexpr std::array<json::Field<Action>, 3> kRunCommand{{
    field<&Action::id>("id", P::Required),
    field<&Action::title>("title", P::Defaulted),
    field<&Action::command>("command", P::Defaulted),
}};
constexpr std::array<json::Field<Action>, 2> kExec{{
    field<&Action::command>("command", P::Required),
    field<&Action::title>("title", P::Defaulted),
}};

// In the order of kActionTypes.
constexpr std::array<json::Variant<Action>, 7> kActionVariants{{
    {"Action::LargeFiles", kLargeFiles, 1},
    {"Action::GitStatus", {}, 0},
    {"Action::ListScripts", {}, 0},
    {"Action::RunScript", kRunScript, 1},
    {"Action::RunCommand", kRunCommand, 1},
    {"Action::Exec", kExec, 1},
    {"Action::Terminal", {}, 0},
}};

// The actions' own rules refuse a key given twice, the tag included.
constexpr json::Variants<Action> kAction{
    .tag = "type",
    .what = "internally tagged enum Action",
    .ids = kActionTypes,
    .variants = kActionVariants,
    .index_of = [](const Action& a) { return static_cast<std::size_t>(a.type); },
    .set_index = [](Action& a, std::size_t i) { a.type = static_cast<Action::Type>(i); },
    .repeats = json::Repeats::Refused,
};

}  // namespace

Result<Action> Action::deserialize(Json& value) {
  // A short array names the variant and all its fields, also those with a reading default.
  if (value.is_array() && !value.empty()) {
    auto index = json::read_tag(value, kAction.tag, kAction.ids, kAction.what, kAction.repeats);
    if (!index) return fail(std::move(index.error()));
    const auto& variant = kActionVariants[*index];
    // The tag is still the first element, hence the minus one: ["runCommand"] leaves 0 elements
    // against a minimum of 1 and is refused, with a message that asks for 3.
    if (value.size() - 1 < variant.min_array)
      return fail(fmt::format("invalid length {}, expected struct variant {} with {} elements",
                              value.size() - 1, variant.name, variant.fields.size()));
  }
  return json::read_variant(value, kAction);
}

void write(json::Writer& w, const Action& a) {
  json::write_variant(w, a, kAction);
}

Result<ActivityResult> ActivityResult::deserialize(Json& value) {
  auto tag = json::read_tag(value, "type", kResultTypes, "internally tagged enum ActivityResult",
                            json::Repeats::Refused);
  if (!tag) return fail(std::move(tag.error()));
  // The wrapped record reads the members beside the tag; in the array form, the elements after it.
  Json rest;
  Json* members = &value;
  if (value.is_array()) {
    rest = Json::array();
    // Moves the elements out, so the caller's array is spent afterwards; ["git", x, y] reaches the
    // record as [x, y].
    for (std::size_t i = 1; i < value.size(); ++i) rest.push_back(std::move(value[i]));
    members = &rest;
  }
  // Each record's `deserialize` returns its own Result type; this brings the three to one return
  // type and passes an error on unchanged.
  auto wrap = [](auto r) -> Result<ActivityResult> {
    if (!r) return fail(std::move(r.error()));
    return ActivityResult{std::move(*r)};
  };
  switch (static_cast<ActivityResult::Type>(*tag)) {
    case ActivityResult::Type::LargeFiles:
      return wrap(LargeFilesResult::deserialize(*members));
    case ActivityResult::Type::Git:
      return wrap(GitResult::deserialize(*members));
    case ActivityResult::Type::Scripts:
      return wrap(ScriptsResult::deserialize(*members));
  }
  return fail(json::missing_field("type"));
}

void write(json::Writer& w, const ActivityResult& result) {
  w.begin_object();
  w.key("type");
  // The tag is derived from the record actually held, so the two cannot disagree as long as the
  // lists stay in step.
  w.string(kResultTypes[result.value.index()]);
  std::visit([&](const auto& r) { write_members(w, r); }, result.value);
  w.end_object();
}

}  // namespace tevask::activities
