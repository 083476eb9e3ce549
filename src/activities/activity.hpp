// The record of one thing the user asked for or started, and of everything that happened to it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "activities/action.hpp"
#include "activities/ai_error.hpp"
#include "activities/dialogue.hpp"
#include "activities/run.hpp"
#include "activities/steps.hpp"
#include "activities/task.hpp"
#include "base/enum_names.hpp"
#include "base/json.hpp"
#include "base/json_record.hpp"
#include "base/json_writer.hpp"

namespace tevask::activities {

enum class ActivityStatus : std::uint8_t {
  Interpreting,
  AwaitingConfirmation,
  Running,
  Succeeded,
  Failed,
  Cancelled,
  NeedsClarification,
  OutOfCatalog,
  Declined,
  // The command was typed into a shell that reports nothing: how it ended is not known.
  Unknown,
};

inline constexpr EnumNames<ActivityStatus, 10> kStatusNames{
    {"interpreting", "awaitingConfirmation", "running", "succeeded", "failed", "cancelled",
     "needsClarification", "outOfCatalog", "declined", "unknown"}};

[[nodiscard]] inline std::string_view status_name(ActivityStatus s) {
  return kStatusNames.name(s);
}
// Interpreting, awaiting confirmation and running: work is still going on.
[[nodiscard]] inline bool is_active(ActivityStatus s) {
  return static_cast<std::uint8_t>(s) < 3;
}

// How the activity was started.
struct Origin {
  enum class Kind : std::uint8_t { Quick, Ai };
  Kind kind = Kind::Quick;
  Provider provider = Provider::Gemini;  // Ai only
  std::string model;                     // Ai only

  static Origin quick() { return Origin{}; }
  static Origin ai(Provider provider, std::string model) {
    return Origin{.kind = Kind::Ai, .provider = provider, .model = std::move(model)};
  }
  [[nodiscard]] bool is_ai() const { return kind == Kind::Ai; }

  bool operator==(const Origin&) const = default;
  static Result<Origin> deserialize(Json& value);
};

void write(json::Writer& w, const Origin& origin);

struct Activity {
  Task agent;
  std::string id;
  std::string folder;
  std::string dir;  // empty: the commands run in `folder`
  Origin origin;
  std::optional<std::string> prompt;
  std::optional<Action> action;
  std::string title;
  ActivityStatus status = ActivityStatus::Interpreting;
  std::uint64_t created_at = 0;
  std::optional<std::uint64_t> started_at;
  std::optional<std::uint64_t> finished_at;
  std::optional<Progress> progress;
  std::optional<ActivityResult> result;
  std::optional<ScriptPreview> confirmation;
  std::optional<std::string> message;
  std::optional<ActivityError> error;
  std::vector<DetailStep> details;
  std::vector<Attempt> attempts;
  std::vector<TermRun> runs;
  std::optional<std::string> session;
  std::optional<std::uint32_t> session_number;
  std::vector<Clarification> clarifications;
  std::optional<std::string> explain;
  std::optional<std::string> custom_title;
  std::vector<ReadStep> reads;
  std::optional<ReadRequest> read_request;
  std::optional<Attachment> attachment;
  bool auto_run = false;
  bool delicate = false;
  // Why the command is delicate, for the person: a short Spanish phrase; none when it is not,
  // or in records written before it was kept.
  std::optional<std::string> delicate_reason;

  bool operator==(const Activity&) const = default;

  // The folder its commands run in: `dir`, or `folder` when `dir` is empty.
  [[nodiscard]] const std::string& working_dir() const { return dir.empty() ? folder : dir; }

  // Reads one stored activity, consuming the value; any refusal inside refuses the whole
  // record.
  static Result<Activity> deserialize(Json& value);
};

void write(json::Writer& w, const Activity& activity);
// As `write`, each run's output cut to its tail (write_with_tail).
void write_with_tails(json::Writer& w, const Activity& activity);
// The shortened forms the start-up snapshot carries, each marked `"brief": true`: a card as it
// shows collapsed (no steps, attempts or reads; outputs cut to the card's tail), and a summary
// (id, folder, request, titles, status, creation time, session, a pending read, the runs'
// commands and failures).
void write_card(json::Writer& w, const Activity& activity);
void write_summary(json::Writer& w, const Activity& activity);

// Appends the activity's compact JSON text.
void serialize(const Activity& activity, std::string& out);

}  // namespace tevask::activities

namespace tevask::json {
template <>
struct Codec<activities::ActivityStatus> {
  static Result<activities::ActivityStatus> decode(const Json& v);
};
}  // namespace tevask::json
