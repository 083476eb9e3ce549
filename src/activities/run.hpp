// One command run in a session terminal on behalf of an activity.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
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

// A run's captured output. Cutting its front only moves a start offset; the dead bytes are
// dropped once they outweigh the kept ones, so a long flood costs no copy of the whole tail per
// chunk. A copy holds just the kept text.
class RunOutput {
 public:
  RunOutput() = default;
  RunOutput(std::string text) : buf_(std::move(text)) {}  // NOLINT: reads as a string
  RunOutput(const RunOutput& other) : buf_(other.view()) {}
  RunOutput(RunOutput&&) noexcept = default;
  RunOutput& operator=(const RunOutput& other) {
    if (this != &other) *this = std::string(other.view());
    return *this;
  }
  RunOutput& operator=(RunOutput&&) noexcept = default;
  RunOutput& operator=(std::string text) {
    buf_ = std::move(text);
    start_ = 0;
    return *this;
  }

  [[nodiscard]] std::string_view view() const { return std::string_view(buf_).substr(start_); }
  operator std::string_view() const { return view(); }  // NOLINT
  [[nodiscard]] std::string str() const { return std::string(view()); }
  [[nodiscard]] std::size_t size() const { return buf_.size() - start_; }
  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] char front() const { return buf_[start_]; }
  [[nodiscard]] bool starts_with(std::string_view s) const { return view().starts_with(s); }
  [[nodiscard]] bool ends_with(std::string_view s) const { return view().ends_with(s); }
  [[nodiscard]] std::size_t find(std::string_view s) const { return view().find(s); }

  void clear() {
    buf_.clear();
    start_ = 0;
  }
  void append(std::string_view text) { buf_.append(text); }
  // Keeps the first `n` bytes.
  void keep_first(std::size_t n) {
    if (n < size()) buf_.resize(start_ + n);
  }
  // As `term::keep_tail`: the last `max` bytes from a character boundary, after the first line
  // feed they hold. True when something was cut.
  bool keep_tail(std::size_t max);
  // For a run that ended: the buffer is cut down to the kept text (see term::settle_buffer).
  void settle();
  [[nodiscard]] std::size_t held() const { return buf_.capacity(); }

  bool operator==(const RunOutput& other) const { return view() == other.view(); }
  friend bool operator==(const RunOutput& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const RunOutput& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const RunOutput& a, const char* b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& os, const RunOutput& o) { return os << o.view(); }

  static Result<RunOutput> deserialize(Json& value);

 private:
  std::string buf_;
  std::size_t start_ = 0;
};

void write(json::Writer& w, const RunOutput& output);

struct TermRun {
  std::string command;
  RunOutput output;  // completed lines only; the unfinished line is not kept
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

// What the page gets of a running run's output: its last bytes, which its live output goes on
// from. The page asks for the whole kept output when it shows one in full.
inline constexpr std::size_t kSnapshotTail = 16'384;
// What a collapsed card shows of a finished run's output: its last lines.
inline constexpr std::size_t kCardTail = 1'024;
// The run as a folder's records carry it: a running run's output cut to the snapshot's tail, a
// finished one's to the card's (a folder's hundreds of runs would hold megabytes of output in the
// page that only a run shown in full reads, and it asks for the whole); `truncated` set when that
// cut something.
void write_with_tail(json::Writer& w, const TermRun& run);
// The run on a card: a finished run's output cut to the card's tail when it is the card's
// `last`, else left out; a running one's cut to the snapshot's tail; `truncated` set when that
// cut something.
void write_card(json::Writer& w, const TermRun& run, bool last);
// The run as a summary: its command and a failing exit code (none for 0), no output.
void write_summary(json::Writer& w, const TermRun& run);

}  // namespace tevask::activities

namespace tevask::json {
template <>
struct Codec<activities::InteractiveKind> {
  static Result<activities::InteractiveKind> decode(const Json& v);
};
}  // namespace tevask::json
