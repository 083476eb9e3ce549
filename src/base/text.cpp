#include "base/text.hpp"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include "base/utf8.hpp"

namespace tevask::text {
namespace {

// The start of the code point that ends just before `end`, when that is valid UTF-8.
std::size_t start_of_last(std::string_view s, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 &&
         utf8::is_continuation(static_cast<unsigned char>(s[start])))
    --start;
  return start;
}

// The root locale's case map: no language's special rules (a Turkish dotless i, say) apply, so
// a text lowers the same in the window, whose toolkit sets the locale, and in the headless host.
const UCaseMap* root_case_map() {
  static const std::unique_ptr<UCaseMap, void (*)(UCaseMap*)> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* m = ucasemap_open("", 0, &status);
    // Opening the root locale's map only fails when out of memory.
    if (U_FAILURE(status)) std::abort();
    return std::unique_ptr<UCaseMap, void (*)(UCaseMap*)>(m, ucasemap_close);
  }();
  return map.get();
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t start = start_of_last(s, end);
    auto d = utf8::decode(s, start);
    if (d.kind != utf8::Sequence::Kind::Valid || d.length != end - start ||
        !is_white_space(d.scalar))
      break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) {
  s = trim_end(s);
  std::size_t begin = 0;
  while (begin < s.size()) {
    auto d = utf8::decode(s, begin);
    if (d.kind != utf8::Sequence::Kind::Valid || !is_white_space(d.scalar)) break;
    begin += d.length;
  }
  return s.substr(begin);
}

std::vector<std::string_view> split_lines(std::string_view s) {
  std::vector<std::string_view> lines;
  while (!s.empty()) {
    auto end = s.find('\n');
    auto line = s.substr(0, end);
    if (end != s.npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == s.npos) break;
    s.remove_prefix(end + 1);
  }
  return lines;
}

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) (void)utf8::next(s, i);
  return n;
}

bool contains_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = utf8::next(s, i);
    if (c != utf8::kInvalidByte && is_white_space(c)) return true;
  }
  return false;
}

std::string_view first_chars(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t taken = 0; i < s.size() && taken < n; ++taken) (void)utf8::next(s, i);
  return s.substr(0, i);
}

bool is_letter_or_number(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_LOWERCASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_TITLECASE_LETTER:
    case U_UPPERCASE_LETTER:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool is_alphanumeric(char32_t c) {
  return is_letter_or_number(c) || u_charType(static_cast<UChar32>(c)) == U_COMBINING_SPACING_MARK;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

namespace {

using CaseMapping = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// None only for a text longer than ICU can index.
std::optional<std::string> mapped(std::string_view s, CaseMapping mapping) {
  if (s.empty()) return std::string();
  // A mapping rarely grows a text; a second pass takes the exact size when it does. ICU copies
  // ill-formed sequences unchanged.
  std::string out(s.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = mapping(root_case_map(), out.data(), static_cast<int32_t>(out.size()), s.data(),
                        static_cast<int32_t>(s.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(n), '\0');
      continue;
    }
    if (U_FAILURE(status)) break;
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::string to_lower(std::string_view s) {
  // Most texts lowered are names and commands in ASCII, where the rule is the whole mapping.
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return ascii_lower(s);
  // A text longer than ICU can index is lowered by rule where it can be.
  auto out = mapped(s, ucasemap_utf8ToLower);
  return out ? std::move(*out) : ascii_lower(s);
}

std::string to_upper(std::string_view s) {
  auto out = mapped(s, ucasemap_utf8ToUpper);
  return out ? std::move(*out) : std::string(s);
}

}  // namespace tevask::text
