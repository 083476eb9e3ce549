// A command line read as completion needs it: words, quotes and the separators "&", ";" and
// "|", nothing more of any shell's grammar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevask::complete {

struct LineToken {
  std::string text;       // the word without its quotes, or the separator's character
  std::size_t start = 0;  // byte offset of its first character (an opening quote included)
  // The quote that opened the word; for a word the line ends in, only while it is still open.
  std::optional<char> quote;
  bool op = false;  // a separator
  bool operator==(const LineToken&) const = default;
};

struct Tokens {
  std::vector<LineToken> tokens;
  bool ends_in_word = false;  // nothing followed the last word
};

// Blanks are Unicode white space; a quote runs to the same quote, taking everything literally;
// "&&", "||" and ";;" are one separator each. There are no escapes.
[[nodiscard]] Tokens tokenize(std::string_view line);

// The UTF-16 code units of `text`: two for a character beyond the Basic Multilingual Plane,
// one for any other and for each byte that is not valid UTF-8.
[[nodiscard]] std::uint32_t utf16_length(std::string_view text);

}  // namespace tevask::complete
