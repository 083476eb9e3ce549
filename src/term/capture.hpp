// What a shell's output means to the reader: the integration markers among the scanned
// sequences, and a one-line screen model that turns what a command prints into plain lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "term/events.hpp"
#include "term/scanner.hpp"
#include "term/screen_line.hpp"

namespace tevask::term {

// What one read produced.
struct ReadBatch {
  std::string passthrough;  // for the scrollback and the page, unchanged
  std::vector<TerminalEvent> events;
  std::string replies;  // bytes to write back to the shell
  bool silent_cd_seen = false;
  bool prompt_end_seen = false;
  // Set by a prompt start, cleared by a prompt end or a command start: whether the read left a
  // prompt waiting for its end; none when it held no such marker.
  std::optional<bool> prompt_open;
};

// The reader's private state for the life of its thread; the scanner's sink.
struct OutputCapture final : private ScanSink {
  explicit OutputCapture(std::string mark_token) : mark(std::move(mark_token)) {}

  ScreenLine line;       // the current screen line and its cursor
  std::string captured;  // completed lines, each followed by a line feed
  std::optional<std::string> command_line;
  std::string mark;
  bool ready_sent = false;
  bool in_command = false;
  bool input_phase = false;
  bool alt_screen = false;
  bool blind = false;  // lines were typed without integration: the output is theirs

  // Scans decoded text, adding to the batch.
  void scan(std::string_view text, ReadBatch& batch);
  // The end of a read: while a command runs, its new lines and current line as one Output.
  void finish_read(ReadBatch& batch);
  // Whether lines typed blind own the output from this read on; what was kept for them goes
  // when they no longer do.
  void set_blind(bool on);

  void commit_line();
  [[nodiscard]] std::string line_text() const;
  [[nodiscard]] bool line_model_active() const {
    return !alt_screen && (in_command || input_phase || blind);
  }

 private:
  void text(std::string_view run) override;
  void control(char c) override;
  void csi(std::string_view params, char final, std::string_view sequence) override;
  void osc(std::string_view payload, std::string_view sequence) override;
  void escape(std::string_view sequence) override;
  void unparsed(std::string_view sequence) override;
  void line_csi(std::string_view params, char final);

  Scanner scanner_;
  ReadBatch* batch_ = nullptr;  // the batch of the `scan` under way
};

// Commits a non-blank current line, then hands the captured lines out as one Output.
void flush_command_output(OutputCapture& capture, ReadBatch& batch);
// The first CSI parameter; 1 when empty, not a number, too large or 0.
[[nodiscard]] std::uint64_t csi_param(std::string_view params);

}  // namespace tevask::term
