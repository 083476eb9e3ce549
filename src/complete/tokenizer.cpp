/*
 * Splits a command line into words and separators in one pass over its characters, with the word
 * being built and the open quote as its only state, and measures text in UTF-16 units.
 */
#include "complete/tokenizer.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace tevask::complete {

Tokens tokenize(std::string_view line) {
  Tokens out;
  std::optional<LineToken> word;
  char open_quote = 0;
  auto flush = [&] {
    if (word) out.tokens.push_back(std::move(*word));
    word.reset();
  };
  auto begin_word = [&](std::size_t at) {
    if (!word) word = LineToken{"", at, std::nullopt, false};
  };
  for (std::size_t pos = 0; pos < line.size();) {
    std::size_t start = pos;
    char32_t c = utf8::next(line, pos);
    auto bytes = line.substr(start, pos - start);
    if (open_quote != 0) {
      // A word always exists here, because begin_word runs before open_quote is set.
      if (c == static_cast<unsigned char>(open_quote))
        open_quote = 0;
      else
        word->text.append(bytes);
      continue;
    }
    if (c != utf8::kInvalidByte && text::is_white_space(c)) {
      flush();
    } else if (c == '&' || c == ';' || c == '|') {
      flush();
      out.tokens.push_back({std::string(bytes), start, std::nullopt, true});
      // A doubled separator is swallowed but the token keeps one character: "&&" gives "&", while
      // "|&" gives two tokens.
      if (pos < line.size() && line[pos] == static_cast<char>(c)) ++pos;
    } else if (c == '\'' || c == '"') {
      begin_word(start);
      // Only a quote met before any text counts as the word's opening: "my fo left open keeps its
      // quote, a"b does not. An empty pair of quotes still makes a word.
      if (word->text.empty()) word->quote = static_cast<char>(c);
      open_quote = static_cast<char>(c);
    } else {
      begin_word(start);
      word->text.append(bytes);
    }
  }
  if (word) {
    // The quote is kept only for a word the line ends inside of.
    if (open_quote == 0) word->quote.reset();
    out.tokens.push_back(std::move(*word));
    out.ends_in_word = true;
  }
  return out;
}

std::uint32_t utf16_length(std::string_view text) {
  std::uint32_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = utf8::next(text, pos);
    // The marker for an invalid byte is tested first so that its own value cannot count as two
    // units. "año😀" gives 5.
    units += c != utf8::kInvalidByte && c > 0xFFFF ? 2 : 1;
  }
  return units;
}

}  // namespace tevask::complete
