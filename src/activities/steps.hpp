// The work done for an activity (detail steps) and the AI requests made for it (attempts).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "activities/ai_error.hpp"
#include "base/enum_names.hpp"
#include "base/json.hpp"
#include "base/json_record.hpp"
#include "base/json_writer.hpp"

namespace tevask::activities {

// The enumerators must stay in the order of `kStepKinds`, because decoding casts a name's index
// straight to this type.
enum class StepKind : std::uint8_t { Native, Command, Ai };

inline constexpr EnumNames<StepKind, 3> kStepKinds{{"native", "command", "ai"}};

[[nodiscard]] inline std::string_view step_kind_name(StepKind kind) {
  return kStepKinds.name(kind);
}

struct Param {
  std::string name;
  std::string value;

  bool operator==(const Param&) const = default;
  static Result<Param> deserialize(Json& value);
};

// The optional members tell "not known" from a real value: an `exit_code` of 0 is a result, while
// an empty one means none was recorded. The same holds for an empty `output` string.
struct DetailStep {
  StepKind kind = StepKind::Native;
  std::string title;
  std::string operation;
  std::optional<std::string> program;
  std::vector<std::string> args;
  std::optional<std::string> cwd;
  std::vector<Param> params;
  std::optional<std::int32_t> exit_code;
  std::optional<std::string> output;
  std::optional<std::string> error;
  std::optional<std::uint64_t> duration_ms;

  bool operator==(const DetailStep&) const = default;
  static Result<DetailStep> deserialize(Json& value);
};

// `ok` and `message` are read independently, so a failed attempt without a message is accepted.
struct Attempt {
  // Only a starting value: `provider` is a required field, so a successful read replaces it.
  Provider provider = Provider::Gemini;
  std::string model;
  std::uint64_t at = 0;
  bool ok = false;
  std::optional<std::string> message;

  bool operator==(const Attempt&) const = default;
  static Result<Attempt> deserialize(Json& value);
};

void write(json::Writer& w, const Param& param);
void write(json::Writer& w, const DetailStep& step);
void write(json::Writer& w, const Attempt& attempt);

}  // namespace tevask::activities

namespace tevask::json {
// Must be declared before any code uses the codec for `StepKind`, or the primary template would be
// chosen there.
template <>
struct Codec<activities::StepKind> {
  static Result<activities::StepKind> decode(const Json& v);
};
}  // namespace tevask::json
