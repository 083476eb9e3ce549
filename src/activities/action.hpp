// What an activity runs or proposes (`Action`) and what a built-in action found
// (`ActivityResult`), as the activity record stores them. Both are tagged by "type".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/enum_names.hpp"
#include "base/json.hpp"
#include "base/json_record.hpp"
#include "base/json_writer.hpp"

namespace tevask::activities {

struct Action {
  enum class Type : std::uint8_t {
    LargeFiles,
    GitStatus,
    ListScripts,
    RunScript,
    RunCommand,
    Exec,
    Terminal,
  };

  Type type = Type::Terminal;
  std::uint32_t limit = 0;     // LargeFiles
  bool hide_technical = true;  // LargeFiles
  std::string name;            // RunScript
  std::string id;              // RunCommand
  std::string title;           // RunCommand, Exec
  std::string command;         // RunCommand, Exec

  static Action large_files(std::uint32_t limit, bool hide_technical);
  static Action git_status() { return of(Type::GitStatus); }
  static Action list_scripts() { return of(Type::ListScripts); }
  static Action run_script(std::string name);
  static Action run_command(std::string id, std::string title, std::string command);
  static Action exec(std::string command, std::string title);
  static Action terminal() { return of(Type::Terminal); }
  static Action of(Type type) {
    Action a;
    a.type = type;
    return a;
  }

  bool operator==(const Action&) const = default;
  // A value that is not null; null is handled by the field that holds the action.
  static Result<Action> deserialize(Json& value);
};

inline constexpr EnumNames<Action::Type, 7> kActionTypes{
    {"largeFiles", "gitStatus", "listScripts", "runScript", "runCommand", "exec", "terminal"}};

[[nodiscard]] inline std::string_view action_type_name(Action::Type type) {
  return kActionTypes.name(type);
}

void write(json::Writer& w, const Action& action);

// The result records of the built-in actions belong to the actions themselves; the activity
// keeps the result as the tagged JSON value they wrote, with "type" first.
class ActivityResult {
 public:
  enum class Type : std::uint8_t { LargeFiles, Git, Scripts };

  // Checks the tag and keeps the value; an object's "type" member is moved to the front.
  static Result<ActivityResult> deserialize(Json& value);
  static Result<ActivityResult> from_json(Json value) { return deserialize(value); }

  [[nodiscard]] Type type() const { return type_; }
  [[nodiscard]] const Json& json() const { return value_; }
  bool operator==(const ActivityResult&) const = default;

 private:
  Type type_ = Type::Git;
  Json value_;
};

inline constexpr std::array<std::string_view, 3> kResultTypes = {"largeFiles", "git", "scripts"};

void write(json::Writer& w, const ActivityResult& result);

}  // namespace tevask::activities
