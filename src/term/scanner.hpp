// The escape-sequence scanner of a shell's output. It splits decoded text into runs of plain
// characters, single controls and whole sequences and hands each to a sink; what a sequence
// means is the sink's business.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tevask::term {

// Parameter bytes a CSI or OSC may hold; a longer one is given up and passed on unparsed.
inline constexpr std::size_t kMaxSequenceParams = 16383;

class ScanSink {
 public:
  virtual ~ScanSink() = default;
  // Characters written as they are: no C0 control, no DEL; whole UTF-8 characters.
  virtual void text(std::string_view run) = 0;
  // A C0 control other than ESC, or DEL, outside any sequence.
  virtual void control(char c) = 0;
  // A complete CSI: its parameter bytes, its final byte and the whole sequence as received.
  virtual void csi(std::string_view params, char final, std::string_view sequence) = 0;
  // A complete OSC, ended by BEL or ST: its payload and the whole sequence as received.
  virtual void osc(std::string_view payload, std::string_view sequence) = 0;
  // Any other escape sequence, as received.
  virtual void escape(std::string_view sequence) = 0;
  // A sequence given up, too long or cut short by a new ESC: its bytes as received.
  virtual void unparsed(std::string_view sequence) = 0;
};

class Scanner {
 public:
  // Scans valid UTF-8 text. A sequence cut by the end of `text` goes on with the next call, so
  // a stream may be fed in pieces split anywhere.
  void scan(std::string_view text, ScanSink& sink);

 private:
  enum class State { Ground, Escape, EscapeIntermediate, Csi, Osc, OscEscape };

  void step(char32_t c, std::string_view bytes, ScanSink& sink);
  void reset();

  State state_ = State::Ground;
  std::string sequence_;  // the sequence being scanned, from its ESC, as received
  std::string params_;    // CSI parameters or OSC payload
};

}  // namespace tevask::term
