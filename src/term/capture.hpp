// The reader's view of a shell's output: an escape scanner that picks out the integration
// markers, and a one-line screen model that turns what a command prints into plain lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "term/events.hpp"
#include "term/screen_line.hpp"

namespace tevask::term {

inline constexpr std::size_t kMaxSequenceParams = 16383;

enum class ScanState { Ground, Escape, EscapeIntermediate, Csi, Osc, OscEscape };

// What one read produced.
struct ReadBatch {
  std::string passthrough;  // for the scrollback and the page, unchanged
  std::vector<TerminalEvent> events;
  std::string replies;  // bytes to write back to the shell
  bool silent_cd_seen = false;
  bool prompt_end_seen = false;
};

// The reader's private state for the life of its thread.
struct OutputCapture {
  explicit OutputCapture(std::string mark_token) : mark(std::move(mark_token)) {}

  ScanState state = ScanState::Ground;
  std::string sequence;  // the sequence being scanned, from its ESC, as received
  std::string params;    // CSI parameters or OSC payload
  ScreenLine line;       // the current screen line and its cursor
  std::string captured;  // completed lines, each followed by a line feed
  std::optional<std::string> command_line;
  std::string mark;
  bool ready_sent = false;
  bool in_command = false;
  bool input_phase = false;
  bool alt_screen = false;

  // Scans decoded text, adding to the batch.
  void scan(std::string_view text, ReadBatch& batch);
  // The end of a read: while a command runs, its new lines and current line as one Output.
  void finish_read(ReadBatch& batch);

  void commit_line();
  [[nodiscard]] std::string line_text() const;
  [[nodiscard]] bool line_model_active() const {
    return !alt_screen && (in_command || input_phase);
  }

 private:
  void escape_char(char32_t c, std::string_view bytes, ReadBatch& batch);
  void end_csi(char32_t final, ReadBatch& batch);
  void abandon(ReadBatch& batch);
  void line_control(char32_t c);
};

// Commits a non-blank current line, then hands the captured lines out as one Output.
void flush_command_output(OutputCapture& capture, ReadBatch& batch);
// The first CSI parameter; 1 when empty, not a number, too large or 0.
[[nodiscard]] std::uint64_t csi_param(std::string_view params);

}  // namespace tevask::term
