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

// The scrollback of a terminal: appended text cut with `keep_tail` after every append, without
// moving the whole buffer each time.
class Scrollback {
 public:
  explicit Scrollback(std::size_t max, std::string initial = {});
  void append(std::string_view text);
  [[nodiscard]] std::string_view view() const;
  [[nodiscard]] bool empty() const { return view().empty(); }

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
