// What an activity runs or proposes (`Action`) and what a built-in action found
// (`ActivityResult`), as the activity record stores them. Both are tagged by "type".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "activities/results.hpp"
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

  // Typed into a terminal: a package script, a saved command or a command line.
  [[nodiscard]] bool typed() const {
    return type == Type::RunScript || type == Type::RunCommand || type == Type::Exec;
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

// What a built-in action found; written as one flat object, "type" first, then the members of
// the wrapped record.
struct ActivityResult {
  enum class Type : std::uint8_t { LargeFiles, Git, Scripts };

  std::variant<LargeFilesResult, GitResult, ScriptsResult> value;

  [[nodiscard]] Type type() const { return static_cast<Type>(value.index()); }
  bool operator==(const ActivityResult&) const = default;
  static Result<ActivityResult> deserialize(Json& value);
};

inline constexpr std::array<std::string_view, 3> kResultTypes = {"largeFiles", "git", "scripts"};

void write(json::Writer& w, const ActivityResult& result);

}  // namespace tevask::activities
