// One command run in a session terminal on behalf of an activity.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_names.hpp"
#include "base/json.hpp"
#include "base/json_record.hpp"
#include "base/json_writer.hpp"

namespace tevask::activities {

enum class InteractiveKind : std::uint8_t { Remote, Shell, Repl, Screen };

inline constexpr EnumNames<InteractiveKind, 4> kInteractiveKinds{
    {"remote", "shell", "repl", "screen"}};

[[nodiscard]] inline std::string_view interactive_kind_name(InteractiveKind kind) {
  return kInteractiveKinds.name(kind);
}

// Marks a run that started an interactive program.
struct Interactive {
  InteractiveKind kind = InteractiveKind::Shell;
  std::string label;

  bool operator==(const Interactive&) const = default;
  static Result<Interactive> deserialize(Json& value);
};

struct TermRun {
  std::string command;
  std::string output;  // completed lines only; the unfinished line is not kept
  bool truncated = false;
  std::optional<std::int32_t> exit_code;
  std::uint64_t started_at = 0;
  std::optional<std::uint64_t> duration_ms;
  bool running = false;
  std::optional<std::string> cwd;
  std::vector<std::string> skipped;
  std::optional<Interactive> interactive;
  std::vector<std::string> inputs;
  bool interrupted = false;
  std::optional<std::string> log;

  bool operator==(const TermRun&) const = default;
  static Result<TermRun> deserialize(Json& value);
};

void write(json::Writer& w, const Interactive& interactive);
void write(json::Writer& w, const TermRun& run);

}  // namespace tevask::activities

namespace tevask::json {
template <>
struct Codec<activities::InteractiveKind> {
  static Result<activities::InteractiveKind> decode(const Json& v);
};
}  // namespace tevask::json
