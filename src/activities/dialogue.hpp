// The small records an activity carries for its dialogue with the user, the AI and the folder,
// and for the live state of a built-in action. None of their fields has a reading default.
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

struct Clarification {
  std::string question;
  std::string answer;

  bool operator==(const Clarification&) const = default;
  static Result<Clarification> deserialize(Json& value);
};

struct ReadStep {
  std::string label;
  bool allowed = false;
  std::string observation;

  bool operator==(const ReadStep&) const = default;
  static Result<ReadStep> deserialize(Json& value);
};

// A folder read the AI asked for, tagged by "type".
struct ReadTool {
  enum class Type : std::uint8_t { List, View, FindDirs };
  Type type = Type::View;
  std::string dir;                     // List
  std::optional<std::string> pattern;  // List
  std::string path;                    // View
  std::string name;                    // FindDirs

  static ReadTool list(std::string dir, std::optional<std::string> pattern);
  static ReadTool view(std::string path);
  static ReadTool find_dirs(std::string name);

  bool operator==(const ReadTool&) const = default;
  static Result<ReadTool> deserialize(Json& value);
};

inline constexpr EnumNames<ReadTool::Type, 3> kReadToolTypes{{"list", "view", "findDirs"}};

struct ReadRequest {
  ReadTool tool;
  std::string label;

  bool operator==(const ReadRequest&) const = default;
  static Result<ReadRequest> deserialize(Json& value);
};

struct Attachment {
  std::string label;
  std::string text;

  bool operator==(const Attachment&) const = default;
  static Result<Attachment> deserialize(Json& value);
};

struct ManagerInfo {
  std::string name;
  std::string detected_by;

  bool operator==(const ManagerInfo&) const = default;
  static Result<ManagerInfo> deserialize(Json& value);
};

struct ScriptPreview {
  std::string name;
  std::string command;
  std::string dir;
  ManagerInfo manager;
  std::string run_line;

  bool operator==(const ScriptPreview&) const = default;
  static Result<ScriptPreview> deserialize(Json& value);
};

struct Progress {
  std::uint64_t scanned_files = 0;
  std::uint64_t scanned_dirs = 0;
  std::uint64_t skipped = 0;
  std::uint64_t bytes = 0;
  std::optional<std::string> current;

  bool operator==(const Progress&) const = default;
  static Result<Progress> deserialize(Json& value);
};

void write(json::Writer& w, const Clarification& c);
void write(json::Writer& w, const ReadStep& r);
void write(json::Writer& w, const ReadTool& t);
void write(json::Writer& w, const ReadRequest& r);
void write(json::Writer& w, const Attachment& a);
void write(json::Writer& w, const ManagerInfo& m);
void write(json::Writer& w, const ScriptPreview& s);
void write(json::Writer& w, const Progress& p);

// Whether the AI received a folder read's content: false for the texts that say the read
// could not be done.
[[nodiscard]] bool read_allowed(std::string_view text);

}  // namespace tevask::activities
