// Text helpers of the terminals: tail cutting and the check on text typed on someone's behalf.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tevask::term {

// Keeps the last `max` bytes of `text`, starting at a character boundary and, when the kept
// part holds a line feed, just after its first one. True when something was cut.
bool keep_tail(std::string& text, std::size_t max);
// Where `keep_tail` would cut `text` (0: nothing is cut).
[[nodiscard]] std::size_t tail_cut(std::string_view text, std::size_t max);

// A buffer whose text starts at `start`: when it holds 64 KiB or more beyond that text, it is
// replaced by a copy of the text alone and `start` becomes 0. For buffers kept after a burst.
void settle_buffer(std::string& buf, std::size_t& start);

// The scrollback of a terminal: appended text cut with `keep_tail` after every append, without
// moving the whole buffer each time.
class Scrollback {
 public:
  explicit Scrollback(std::size_t max, std::string initial = {});
  void append(std::string_view text);
  [[nodiscard]] std::string_view view() const;
  [[nodiscard]] bool empty() const { return view().empty(); }
  // Once a burst is over: gives back what the buffer holds beyond the kept text (the dropped
  // front and the room its growth left), a few hundred kilobytes after a flood.
  void settle();
  [[nodiscard]] std::size_t held() const { return buf_.capacity(); }

 private:
  std::size_t max_;
  std::string buf_;
  std::size_t start_ = 0;
};

// Text typed into a shell on the user's or the AI's behalf may not hold control characters
// (C0 but tab, DEL, C1) nor bidirectional embeddings, overrides or isolates: they could run
// something other than what was shown.
[[nodiscard]] Result<void> check_typed_text(std::string_view text);

}  // namespace tevask::term
