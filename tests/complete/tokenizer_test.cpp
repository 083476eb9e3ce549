#include "complete/tokenizer.hpp"

#include <gtest/gtest.h>

namespace tevask::complete {

// Readable failures.
void PrintTo(const LineToken& t, std::ostream* os) {
  *os << (t.op ? "op " : "word ") << '"' << t.text << "\"@" << t.start;
  if (t.quote) *os << " quote " << *t.quote;
}

namespace {

LineToken word(std::string text, std::size_t start, std::optional<char> quote = std::nullopt) {
  return {std::move(text), start, quote, false};
}
LineToken op(std::string text, std::size_t start) {
  return {std::move(text), start, std::nullopt, true};
}

TEST(Tokenizer, WordsQuotesAndSeparators) {
  struct Case {
    const char* why;
    std::string line;
    std::vector<LineToken> tokens;
    bool ends_in_word;
  };
  const Case cases[] = {
      {"blanks split words", "git  log ", {word("git", 0), word("log", 5)}, false},
      {"a word at the end", "git lo", {word("git", 0), word("lo", 4)}, true},
      {"quotes are removed, blanks inside kept",
       "cd 'My Docs'",
       {word("cd", 0), word("My Docs", 3)},
       true},
      {"a finished word keeps its quote", "a 'b' ", {word("a", 0), word("b", 2, '\'')}, false},
      {"the last word keeps it only while open", "a 'b'", {word("a", 0), word("b", 2)}, true},
      {"an unclosed quote is kept", "cat \"my fi", {word("cat", 0), word("my fi", 4, '"')}, true},
      {"the other quote is literal inside",
       "echo \"it's",
       {word("echo", 0), word("it's", 5, '"')},
       true},
      {"a quote after text opens no recorded quote",
       "echo a'b c",
       {word("echo", 0), word("ab c", 5)},
       true},
      {"the last quote of an empty word is recorded",
       "x ''\"y",
       {word("x", 0), word("y", 2, '"')},
       true},
      {"separators inside quotes are text",
       "echo 'a|b;c&d'",
       {word("echo", 0), word("a|b;c&d", 5)},
       true},
      {"doubled operators are one",
       "a&&b||c;;d",
       {word("a", 0), op("&", 1), word("b", 3), op("|", 4), word("c", 6), op(";", 7), word("d", 9)},
       true},
      {"three bars are two separators",
       "a|||b",
       {word("a", 0), op("|", 1), op("|", 3), word("b", 4)},
       true},
      {"angle brackets and backslashes are ordinary",
       "a>b c\\ d",
       {word("a>b", 0), word("c\\", 4), word("d", 7)},
       true},
      {"Unicode white space splits",
       "ls\u3000src\u00a0x",
       {word("ls", 0), word("src", 5), word("x", 10)},
       true},
      {"an empty quoted word is a word", "a '' ", {word("a", 0), word("", 2, '\'')}, false},
      {"only operators", ";;|", {op(";", 0), op("|", 2)}, false},
      {"only quotes", "''''", {word("", 0)}, true},
      {"invalid bytes are characters", "a\xff b", {word("a\xff", 0), word("b", 3)}, true},
  };
  for (const auto& c : cases) {
    auto got = tokenize(c.line);
    EXPECT_EQ(got.tokens, c.tokens) << c.why;
    EXPECT_EQ(got.ends_in_word, c.ends_in_word) << c.why;
  }
}

TEST(Tokenizer, CountsUtf16Units) {
  EXPECT_EQ(utf16_length(""), 0u);
  EXPECT_EQ(utf16_length("echo "), 5u);
  EXPECT_EQ(utf16_length("ñ"), 1u);
  EXPECT_EQ(utf16_length("\xF0\x9F\x98\x80"), 2u);  // beyond the Basic Multilingual Plane
  EXPECT_EQ(utf16_length("a\xff\xfe"), 3u);         // each invalid byte shows as one U+FFFD
}

}  // namespace
}  // namespace tevask::complete
