// Text helpers of the terminals: tail cutting, UTF-8 decoding across reads, Unicode white space
// and the check on text typed on someone's behalf.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/json.hpp"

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

// UTF-8 decoding of a byte stream read in pieces. Each invalid sequence becomes one U+FFFD
// (maximal subparts); a sequence cut short by the end of a piece waits for the next one.
class Utf8Decoder {
 public:
  // Appends the decoded text of `carry + bytes` to `out`.
  void decode(std::string_view bytes, std::string& out);
  [[nodiscard]] std::size_t carried() const { return carry_len_; }

 private:
  char carry_[3] = {};
  std::size_t carry_len_ = 0;
  std::string joined_;
};

[[nodiscard]] bool is_valid_utf8(std::string_view text);
// Unicode White_Space.
[[nodiscard]] bool is_white_space(char32_t c);
// The next scalar value of valid UTF-8 `text` at `pos`, which moves past it.
[[nodiscard]] inline char32_t next_scalar(std::string_view text, std::size_t& pos) {
  auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) {
    ++pos;
    return b;
  }
  std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  char32_t c = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < len && pos + k < text.size(); ++k)
    c = (c << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
  pos += len;
  return c;
}
inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    char b[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(b, 2);
  } else if (c < 0x10000) {
    char b[3] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (c & 0x3F))};
    out.append(b, 3);
  } else {
    char b[4] = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                 static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(b, 4);
  }
}
// `text` without trailing Unicode white space.
[[nodiscard]] std::string_view trim_end(std::string_view text);
[[nodiscard]] std::string_view trim(std::string_view text);

// Text typed into a shell on the user's or the AI's behalf may not hold control characters
// (C0 but tab, DEL, C1) nor bidirectional embeddings, overrides or isolates: they could run
// something other than what was shown.
[[nodiscard]] Result<void> check_typed_text(std::string_view text);

}  // namespace tevask::term
