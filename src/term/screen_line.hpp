// The one screen line a running command draws on: characters by column, a cursor, and the
// moves and erasures of a terminal, limited to 4,096 columns.
//
// Output is mostly written left to right and ended with a line feed, so the line is kept as
// UTF-8 while the cursor stays at its end, and turned into one character per column only when
// something writes or erases behind the cursor.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tevask::term {

inline constexpr std::size_t kLineColumns = 4096;

class ScreenLine {
 public:
  // Writes at the cursor, which moves right; nothing is written at the column limit.
  void write(char32_t c);
  // Writes valid UTF-8 without control characters, one column per character.
  void write_text(std::string_view text);
  // Spaces up to the next multiple of eight.
  void tab();
  void erase_to_end();               // from the cursor
  void erase_chars(std::size_t n);   // n characters from the cursor become spaces
  void clear();                      // empty line, cursor at 0
  [[nodiscard]] bool drawn() const;  // holds a character other than a space
  [[nodiscard]] bool blank() const;  // only white space
  // The line without trailing white space.
  [[nodiscard]] std::string text() const;
  // Appends `text()` and a line feed to `out`, then clears.
  void commit_to(std::string& out);

  std::size_t column = 0;  // 0 to 4,096

 private:
  [[nodiscard]] std::size_t size() const { return wide_mode_ ? wide_.size() : chars_; }
  void widen();

  std::string bytes_;  // the line while it is written only at its end
  std::size_t chars_ = 0;
  bool wide_mode_ = false;
  std::u32string wide_;
};

}  // namespace tevask::term
