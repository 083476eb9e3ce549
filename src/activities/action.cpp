#include "activities/action.hpp"

#include "activities/reading.hpp"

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
Action Action::exec(std::string command, std::string title) {
  auto a = of(Type::Exec);
  a.command = std::move(command);
  a.title = std::move(title);
  return a;
}

namespace {

using P = Presence;

const std::array<Field<Action>, 2> kLargeFiles{{
    {"limit", P::Required, &member<&Action::limit>},
    {"hideTechnical", P::Defaulted, &member<&Action::hide_technical>},
}};
const std::array<Field<Action>, 1> kRunScript{{
    {"name", P::Required, &member<&Action::name>},
}};
const std::array<Field<Action>, 3> kRunCommand{{
    {"id", P::Required, &member<&Action::id>},
    {"title", P::Defaulted, &member<&Action::title>},
    {"command", P::Defaulted, &member<&Action::command>},
}};
const std::array<Field<Action>, 2> kExec{{
    {"command", P::Required, &member<&Action::command>},
    {"title", P::Defaulted, &member<&Action::title>},
}};
const std::array<Field<Action>, 0> kNoFields{};

}  // namespace

Result<Action> Action::deserialize(Json& value) {
  constexpr auto kRefused = Repeats::Refused;
  auto tag = read_tag(value, "type", kActionTypes, "internally tagged enum Action", kRefused);
  if (!tag) return fail(std::move(tag.error()));
  auto base = of(static_cast<Type>(*tag));
  switch (base.type) {
    case Type::LargeFiles:
      return read_fields(value, base, kLargeFiles, 1, "LargeFiles", 1, kRefused);
    case Type::RunScript:
      return read_fields(value, base, kRunScript, 1, "RunScript", 1, kRefused);
    case Type::RunCommand:
      return read_fields(value, base, kRunCommand, 1, "RunCommand", 1, kRefused);
    case Type::Exec:
      return read_fields(value, base, kExec, 1, "Exec", 1, kRefused);
    default:
      return read_fields(value, base, kNoFields, 0, action_type_name(base.type), 1, kRefused);
  }
}

void write(json::Writer& w, const Action& a) {
  w.begin_object();
  w.text("type", action_type_name(a.type));
  switch (a.type) {
    case Action::Type::LargeFiles:
      w.field_uint("limit", a.limit);
      w.flag("hideTechnical", a.hide_technical);
      break;
    case Action::Type::RunScript:
      w.text("name", a.name);
      break;
    case Action::Type::RunCommand:
      w.text("id", a.id);
      w.text("title", a.title);
      w.text("command", a.command);
      break;
    case Action::Type::Exec:
      w.text("command", a.command);
      w.text("title", a.title);
      break;
    default:
      break;
  }
  w.end_object();
}

Result<ActivityResult> ActivityResult::deserialize(Json& value) {
  auto tag = read_tag(value, "type", kResultTypes, "internally tagged enum ActivityResult",
                      Repeats::Refused);
  if (!tag) return fail(std::move(tag.error()));
  // The wrapped records refuse a repeated key wherever it is; this also keeps the value safe
  // to look up and write out.
  if (auto unique = refuse_repeated_keys(value); !unique) return fail(std::move(unique.error()));
  ActivityResult result;
  result.type_ = static_cast<Type>(*tag);
  if (value.is_object() && value.begin().key() != "type") {
    Json front = Json::object();
    front["type"] = value["type"];
    for (auto& [k, v] : value.items())
      if (k != "type") front[k] = std::move(v);
    value = std::move(front);
  }
  result.value_ = std::move(value);
  return result;
}

void write(json::Writer& w, const ActivityResult& result) {
  w.value(result.json());
}

}  // namespace tevask::activities
