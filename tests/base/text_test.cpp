#include "base/text.hpp"

#include <gtest/gtest.h>

namespace tevask::text {
namespace {

TEST(Text, TrimsUnicodeSpaceAndCountsCharacters) {
  struct Case {
    std::string input;
    std::string trimmed;
    std::string trimmed_end;
    std::size_t chars;
  };
  const Case cases[] = {
      {"", "", "", 0},
      {"  a b  ", "a b", "  a b", 7},
      {"\t\n\r\v\f x", "x", "\t\n\r\v\f x", 7},
      {"\u00A0\u3000día\u2029", "día", "\u00A0\u3000día", 6},
      {"\u200Bx", "\u200Bx", "\u200Bx", 2},  // a zero-width space is not white space
      {"ñ\xC3", "ñ\xC3", "ñ\xC3", 2},        // a cut sequence is kept and counted as one
      {"\xE2\x80 ", "\xE2\x80", "\xE2\x80", 3},
      {"\xA0 x", "\xA0 x", "\xA0 x", 3},  // a lone continuation byte is not space
      {"x \x80\xA0", "x \x80\xA0", "x \x80\xA0", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(trim(c.input), c.trimmed);
    EXPECT_EQ(trim_end(c.input), c.trimmed_end);
    EXPECT_EQ(char_count(c.input), c.chars);
  }
  EXPECT_EQ(first_chars("a\xFFñb", 3), "a\xFFñ");
  EXPECT_TRUE(contains_space("a\u3000b"));
  EXPECT_FALSE(
      contains_space("a\xFF"
                     "b"));
}

TEST(Text, LowerCasingByRule) {
  struct Case {
    const char* name;
    std::string input;
    std::string ascii;
    std::string full;
  };
  const Case cases[] = {
      {"ASCII", "PowerShell", "powershell", "powershell"},
      {"accented capitals only by the full rule", "ÁRBOL Ñ", "Árbol Ñ", "árbol ñ"},
      {"a capital I with a dot grows", "İ", "İ", "i\u0307"},
      {"Greek final sigma", "ΟΔΟΣ ΣΑ", "ΟΔΟΣ ΣΑ", "οδο\u03C2 \u03C3α"},
      // Invalid bytes stay as they are, so two different texts stay different, and the valid
      // rest is still lowered.
      {"invalid bytes are kept",
       "É\xFF"
       "A",
       "É\xFF"
       "a",
       "é\xFF"
       "a"},
      {"another invalid byte stays another text",
       "É\xFE"
       "A",
       "É\xFE"
       "a",
       "é\xFE"
       "a"},
      {"a cut sequence is kept", "Ñ\xE2\x82", "Ñ\xE2\x82", "ñ\xE2\x82"},
      {"an inner NUL does not end the text", std::string("A\0B", 3), std::string("a\0b", 3),
       std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ascii_lower(c.input), c.ascii);
    EXPECT_EQ(to_lower(c.input), c.full);
  }
}

TEST(Text, UpperCasingAndLines) {
  EXPECT_EQ(to_upper("commands: ñandú"), "COMMANDS: ÑANDÚ");
  EXPECT_EQ(to_upper("straße"), "STRASSE");  // a character may become two
  EXPECT_EQ(to_upper("a\xFF"
                     "b"),
            "A\xFF"
            "B");
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(split_lines(""), Lines{});
  EXPECT_EQ(split_lines("a\r\n\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(split_lines("a\n"), Lines{"a"});
  EXPECT_EQ(split_lines("a\rb\r"), Lines{"a\rb\r"});  // a lone carriage return ends nothing
}

}  // namespace
}  // namespace tevask::text
