#include "term/text.hpp"

#include <cstdint>
#include <cstring>

namespace tevask::term {
namespace {

bool is_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// Length of the valid sequence at the start of `s` (1 to 4); 0 when invalid, with `bad` set to
// the length of the maximal subpart to replace; -1 when `s` ends inside a valid prefix.
int sequence_length(const unsigned char* s, std::size_t n, std::size_t& bad) {
  unsigned char b = s[0];
  int len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  for (int i = 1; i < len; ++i) {
    if (static_cast<std::size_t>(i) >= n) return -1;
    unsigned char c = s[i];
    bool ok = i == 1 ? (c >= lo && c <= hi) : is_continuation(c);
    if (!ok) {
      bad = static_cast<std::size_t>(i);
      return 0;
    }
  }
  return len;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::size_t tail_cut(std::string_view text, std::size_t max) {
  if (text.size() <= max) return 0;
  std::size_t cut = text.size() - max;
  while (cut < text.size() && is_continuation(static_cast<unsigned char>(text[cut]))) ++cut;
  if (auto lf = text.find('\n', cut); lf != text.npos) cut = lf + 1;
  return cut;
}

bool keep_tail(std::string& text, std::size_t max) {
  if (text.size() <= max) return false;
  text.erase(0, tail_cut(text, max));
  return true;
}

Scrollback::Scrollback(std::size_t max, std::string initial)
    : max_(max), buf_(std::move(initial)) {}

void Scrollback::append(std::string_view text) {
  buf_.append(text);
  start_ += tail_cut(std::string_view(buf_).substr(start_), max_);
  // Moving the kept part down only once the dropped part outgrows it keeps appends linear.
  if (start_ > max_) {
    buf_.erase(0, start_);
    start_ = 0;
  }
}

std::string_view Scrollback::view() const {
  return std::string_view(buf_).substr(start_);
}

void Utf8Decoder::decode(std::string_view bytes, std::string& out) {
  std::string_view input = bytes;
  if (carry_len_ > 0) {
    joined_.assign(carry_, carry_len_);
    joined_.append(bytes);
    input = joined_;
    carry_len_ = 0;
  }
  const auto* s = reinterpret_cast<const unsigned char*>(input.data());
  std::size_t n = input.size();
  std::size_t i = 0;
  out.reserve(out.size() + n);
  while (i < n) {
    // Plain ASCII, eight bytes at a time.
    std::size_t run = i;
    while (run + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, s + run, 8);
      if ((word & 0x8080808080808080ull) != 0) break;
      run += 8;
    }
    while (run < n && s[run] < 0x80) ++run;
    if (run > i) {
      out.append(input.data() + i, run - i);
      i = run;
      if (i == n) break;
    }
    std::size_t bad = 0;
    int len = sequence_length(s + i, n - i, bad);
    if (len > 0) {
      out.append(input.data() + i, static_cast<std::size_t>(len));
      i += static_cast<std::size_t>(len);
    } else if (len == 0) {
      out.append(kReplacement);
      i += bad;
    } else {
      carry_len_ = n - i;
      std::memcpy(carry_, s + i, carry_len_);
      break;
    }
  }
}

bool is_valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t bad = 0;
    int len = sequence_length(s + i, text.size() - i, bad);
    if (len <= 0) return false;
    i += static_cast<std::size_t>(len);
  }
  return true;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    std::size_t pos = start;
    if (!is_white_space(next_scalar(text, pos))) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) {
  text = trim_end(text);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    if (!is_white_space(next_scalar(text, next))) break;
    pos = next;
  }
  return text.substr(pos);
}

Result<void> check_typed_text(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t bad = 0;
    int len = sequence_length(s + i, text.size() - i, bad);
    if (len <= 0) break;
    std::size_t pos = i;
    char32_t c = next_scalar(text, pos);
    bool control = (c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F);
    bool bidi = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    if (control || bidi) break;
    i += static_cast<std::size_t>(len);
  }
  if (i == text.size()) return {};
  return fail(
      "El texto tiene caracteres de control o de cambio de dirección: no se escribe en la "
      "terminal.");
}

}  // namespace tevask::term
