/*
 * Holds one line in either of two forms: UTF-8 bytes with a character count, or one `char32_t` per
 * column. Writing at the end of the byte form just appends; writing elsewhere, or an erasure that
 * changes something, goes through `widen`, and the line then stays wide until `clear`. The cursor
 * may stand apart from the line's end, so each operation compares it with the current size first.
 * Reading and committing work on both forms and drop trailing white space.
 */
#include "term/screen_line.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace tevask::term {
namespace {

bool continuation(char b) {
  return utf8::is_continuation(static_cast<unsigned char>(b));
}

std::u32string_view trim_end32(std::u32string_view chars) {
  while (!chars.empty() && text::is_white_space(chars.back())) chars.remove_suffix(1);
  return chars;
}

void append_chars(std::string& out, std::u32string_view chars) {
  std::size_t bytes = 0;
  for (char32_t c : chars) bytes += utf8::encoded_length(c);
  std::size_t at = out.size();
  out.resize(at + bytes);
  char* p = out.data() + at;
  for (char32_t c : chars) p = utf8::encode(c, p);
}

}  // namespace

void ScreenLine::widen() {
  if (wide_mode_) return;
  wide_.clear();
  wide_.reserve(chars_);
  std::size_t pos = 0;
  while (pos < bytes_.size()) wide_.push_back(utf8::next(bytes_, pos));
  bytes_.clear();
  chars_ = 0;
  wide_mode_ = true;
}

void ScreenLine::write(char32_t c) {
  if (column >= kLineColumns) return;
  if (!wide_mode_ && column == chars_) {
    utf8::append(bytes_, c);
    ++chars_;
    ++column;
    return;
  }
  widen();
  // A cursor beyond the end leaves a gap that becomes spaces: with 3 characters and column 5,
  // columns 3 and 4 are filled before `c` lands in column 5.
  if (wide_.size() < column) wide_.resize(column, U' ');
  if (column < wide_.size())
    wide_[column] = c;
  else
    wide_.push_back(c);
  ++column;
}

void ScreenLine::write_text(std::string_view text) {
  if (wide_mode_ || column != chars_) {
    std::size_t pos = 0;
    while (pos < text.size() && column < kLineColumns) write(utf8::next(text, pos));
    return;
  }
  // Characters are the bytes that do not continue one; eight ASCII bytes at a time.
  std::size_t room = kLineColumns - std::min(column, kLineColumns);
  std::size_t count = 0, i = 0;
  while (i + 8 <= text.size() && count + 8 <= room) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if ((word & 0x8080808080808080ull) != 0) break;
    i += 8;
    count += 8;
  }
  for (; i < text.size(); ++i) {
    // Tested before the room check, so the last character that fits keeps all its bytes: with room
    // for 1, "éa" stops at i = 2, after both bytes of "é".
    if (continuation(text[i])) continue;
    if (count == room) break;
    ++count;
  }
  bytes_.append(text.substr(0, i));
  chars_ += count;
  column += count;
}

void ScreenLine::tab() {
  if (column >= kLineColumns) return;
  // Column 5 takes three spaces, column 8 takes eight. The column limit is itself a multiple of
  // eight, so the loop ends there too.
  do write(U' ');
  while (column % 8 != 0);
}

void ScreenLine::erase_to_end() {
  if (size() <= column) return;
  widen();
  wide_.resize(column);
}

void ScreenLine::erase_chars(std::size_t n) {
  // Capping `n` first keeps a huge count from overflowing the sum.
  std::size_t end = std::min(column + std::min(n, kLineColumns), size());
  if (column >= end) return;
  widen();
  std::fill(wide_.begin() + static_cast<std::ptrdiff_t>(column),
            wide_.begin() + static_cast<std::ptrdiff_t>(end), U' ');
}

void ScreenLine::clear() {
  bytes_.clear();
  chars_ = 0;
  wide_.clear();
  wide_mode_ = false;
}

bool ScreenLine::drawn() const {
  if (wide_mode_)
    return std::any_of(wide_.begin(), wide_.end(), [](char32_t c) { return c != U' '; });
  return bytes_.find_first_not_of(' ') != std::string::npos;
}

bool ScreenLine::blank() const {
  return wide_mode_ ? trim_end32(wide_).empty() : text::trim_end(bytes_).empty();
}

std::string ScreenLine::text() const {
  if (!wide_mode_) return std::string(text::trim_end(bytes_));
  std::string out;
  append_chars(out, trim_end32(wide_));
  return out;
}

void ScreenLine::commit_to(std::string& out) {
  if (wide_mode_)
    append_chars(out, trim_end32(wide_));
  else
    out.append(text::trim_end(bytes_));
  out.push_back('\n');
  clear();
  column = 0;
}

}  // namespace tevask::term
