// The one UTF-8 decoder, validator and encoder of the program. Every other place that looks at
// the bytes of a text goes through these, so invalid input is handled the same way everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tevask::utf8 {

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
// What `next` gives for a byte that does not start a valid sequence.
inline constexpr char32_t kInvalidByte = 0xFFFFFFFF;

[[nodiscard]] constexpr bool is_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// The bytes at one position of a text.
struct Sequence {
  enum class Kind : std::uint8_t {
    Valid,
    // Not valid: `length` is the maximal subpart (the lead byte and the continuation bytes that
    // could still have begun a valid sequence with it), replaced by one U+FFFD.
    Invalid,
    // The text ends inside what could still become a valid sequence: `length` bytes to the end.
    Incomplete,
  };
  char32_t scalar;  // the scalar value when valid, else U+FFFD
  std::size_t length;
  Kind kind;
};

// Decodes the sequence at `s[pos]` (`pos < s.size()`). Overlong forms, surrogates and values
// past U+10FFFF are invalid.
[[nodiscard]] inline Sequence decode(std::string_view s, std::size_t pos) {
  using K = Sequence::Kind;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  const std::size_t n = s.size() - pos;
  const unsigned char lead = p[0];
  if (lead < 0x80) return {lead, 1, K::Valid};
  // Each length written out: this runs once per non-ASCII character of every text written.
  auto in = [](unsigned char b, unsigned char low, unsigned char high) {
    return b >= low && b <= high;
  };
  if (lead >= 0xC2 && lead <= 0xDF) {
    if (n < 2) return {0xFFFD, n, K::Incomplete};
    if (!in(p[1], 0x80, 0xBF)) return {0xFFFD, 1, K::Invalid};
    return {char32_t(lead & 0x1F) << 6 | (p[1] & 0x3F), 2, K::Valid};
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    // E0 would be overlong below A0; ED would be a surrogate above 9F.
    unsigned char low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    if (n < 2) return {0xFFFD, n, K::Incomplete};
    if (!in(p[1], low, high)) return {0xFFFD, 1, K::Invalid};
    if (n < 3) return {0xFFFD, n, K::Incomplete};
    if (!in(p[2], 0x80, 0xBF)) return {0xFFFD, 2, K::Invalid};
    return {char32_t(lead & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F), 3, K::Valid};
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    // F0 would be overlong below 90; F4 would pass U+10FFFF above 8F.
    unsigned char low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    if (n < 2) return {0xFFFD, n, K::Incomplete};
    if (!in(p[1], low, high)) return {0xFFFD, 1, K::Invalid};
    if (n < 3) return {0xFFFD, n, K::Incomplete};
    if (!in(p[2], 0x80, 0xBF)) return {0xFFFD, 2, K::Invalid};
    if (n < 4) return {0xFFFD, n, K::Incomplete};
    if (!in(p[3], 0x80, 0xBF)) return {0xFFFD, 3, K::Invalid};
    return {char32_t(lead & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 |
                (p[3] & 0x3F),
            4, K::Valid};
  }
  return {0xFFFD, 1, K::Invalid};
}

// The scalar value at `pos`, which moves past it. A byte that does not start a valid sequence
// gives `kInvalidByte` and moves one byte, so counting and cutting treat it as one character.
[[nodiscard]] inline char32_t next(std::string_view s, std::size_t& pos) {
  auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) {
    ++pos;
    return b;
  }
  auto d = decode(s, pos);
  if (d.kind != Sequence::Kind::Valid) {
    ++pos;
    return kInvalidByte;
  }
  pos += d.length;
  return d.scalar;
}

// Bytes of the encoding of `c` (a scalar value).
[[nodiscard]] constexpr std::size_t encoded_length(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Writes the encoding of `c` at `out`, which has room for it; gives the end.
inline char* encode(char32_t c, char* out) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

inline void append(std::string& out, char32_t c) {
  char buf[4];
  out.append(buf, encode(c, buf));
}

[[nodiscard]] bool is_valid(std::string_view s);

// `s` with every invalid sequence (its maximal subpart, also one cut short by the end) replaced
// by one U+FFFD: the Unicode standard's recommended practice.
[[nodiscard]] std::string make_valid(std::string_view s);

// The code points of `s`; none when it is not valid UTF-8.
[[nodiscard]] std::optional<std::u32string> code_points(std::string_view s);

// The length of valid UTF-8 text in UTF-16 code units, as the page's strings count it: one per
// character, two for one outside the Basic Multilingual Plane.
[[nodiscard]] std::size_t utf16_length(std::string_view valid);

// The first character boundary at or after `pos`: where a text may be cut.
[[nodiscard]] std::size_t boundary_at_or_after(std::string_view s, std::size_t pos);

// Decoding of a byte stream read in pieces, as `make_valid` would decode the whole stream: a
// sequence cut short by the end of a piece waits for the next one.
class StreamDecoder {
 public:
  // Appends the decoded text of what was carried and `bytes` to `out`.
  void decode(std::string_view bytes, std::string& out);
  [[nodiscard]] std::size_t carried() const { return carry_len_; }

 private:
  char carry_[3] = {};
  std::size_t carry_len_ = 0;
  std::string joined_;
};

}  // namespace tevask::utf8
