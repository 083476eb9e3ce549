#include "base/utf8.hpp"

#include <cstring>

namespace tevask::utf8 {
namespace {

// The length of the plain ASCII stretch at the start of `s`, eight bytes at a time: most text
// that passes through here is ASCII.
std::size_t ascii_run(const char* s, std::size_t n) {
  std::size_t i = 0;
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, s + i, 8);
    if ((word & 0x8080808080808080ull) != 0) break;
    i += 8;
  }
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

// Appends the decoded `s` to `out`; gives where an incomplete sequence at the end begins, or
// `s.size()` when `carry_incomplete` is false or there is none.
// Valid stretches are copied whole when they end: text with a letter beyond ASCII every few
// bytes would otherwise cost two appends per letter.
std::size_t decode_into(std::string_view s, std::string& out, bool carry_incomplete) {
  std::size_t i = 0;
  std::size_t valid_from = 0;  // start of the stretch not yet copied
  while (i < s.size()) {
    i += ascii_run(s.data() + i, s.size() - i);
    if (i == s.size()) break;
    auto d = decode(s, i);
    if (d.kind == Sequence::Kind::Valid) {
      i += d.length;
      continue;
    }
    out.append(s.data() + valid_from, i - valid_from);
    if (d.kind == Sequence::Kind::Incomplete && carry_incomplete) return i;
    out.append(kReplacement);
    i += d.length;
    valid_from = i;
  }
  out.append(s.data() + valid_from, s.size() - valid_from);
  return s.size();
}

}  // namespace

bool is_valid(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    i += ascii_run(s.data() + i, s.size() - i);
    if (i == s.size()) break;
    auto d = decode(s, i);
    if (d.kind != Sequence::Kind::Valid) return false;
    i += d.length;
  }
  return true;
}

std::string make_valid(std::string_view s) {
  if (is_valid(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  (void)decode_into(s, out, false);
  return out;
}

std::optional<std::u32string> code_points(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    auto d = decode(s, i);
    if (d.kind != Sequence::Kind::Valid) return std::nullopt;
    out.push_back(d.scalar);
    i += d.length;
  }
  return out;
}

std::size_t boundary_at_or_after(std::string_view s, std::size_t pos) {
  while (pos < s.size() && is_continuation(static_cast<unsigned char>(s[pos]))) ++pos;
  return pos;
}

void StreamDecoder::decode(std::string_view bytes, std::string& out) {
  std::string_view input = bytes;
  if (carry_len_ > 0) {
    joined_.assign(carry_, carry_len_);
    joined_.append(bytes);
    input = joined_;
    carry_len_ = 0;
  }
  out.reserve(out.size() + input.size());
  std::size_t end = decode_into(input, out, true);
  // An incomplete sequence is at most three bytes, so it always fits the carry.
  carry_len_ = input.size() - end;
  std::memcpy(carry_, input.data() + end, carry_len_);
}

std::size_t utf16_length(std::string_view valid) {
  std::size_t units = 0;
  for (char c : valid) {
    auto b = static_cast<unsigned char>(c);
    // Every byte but a continuation starts a character; a four-byte one is a surrogate pair.
    units += static_cast<std::size_t>((b & 0xC0) != 0x80) + static_cast<std::size_t>(b >= 0xF0);
  }
  return units;
}

}  // namespace tevask::utf8
