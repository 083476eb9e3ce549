#include "base/utf8.hpp"

#include <glib.h>

#include "base/text.hpp"

namespace tevask::unicode {

char32_t next_or_byte(std::string_view text, std::size_t& pos) {
  const char* start = text.data() + pos;
  auto rest = static_cast<gssize>(text.size() - pos);
  gunichar c = g_utf8_get_char_validated(start, rest);
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
    ++pos;
    return kInvalidByte;
  }
  pos = static_cast<std::size_t>(g_utf8_next_char(start) - text.data());
  return c;
}

std::string first_chars(std::string_view text, std::size_t max) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < max && pos < text.size(); ++n) (void)next_or_byte(text, pos);
  return std::string(text.substr(0, pos));
}

std::string lower(std::string_view text) {
  if (!text::is_valid_utf8(text)) {
    std::string out(text);
    for (auto& ch : out)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
  }
  gchar* down = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  std::string out(down);
  g_free(down);
  return out;
}

}  // namespace tevask::unicode
