#include "base/text.hpp"

#include <gtest/gtest.h>

namespace tevask::text {
namespace {

TEST(Text, TrimsUnicodeSpaceAndCountsCharacters) {
  struct Case {
    std::string input;
    std::string trimmed;
    std::size_t chars;
  };
  const Case cases[] = {
      {"", "", 0},
      {"  a b  ", "a b", 7},
      {"\t\n\r\v\f x", "x", 7},
      {"\u00A0\u3000día\u2029", "día", 6},
      {"\u200Bx", "\u200Bx", 2},  // a zero-width space is not white space
      {"ñ\xC3", "ñ\xC3", 2},      // a cut sequence is kept and counted as one
      {"\xE2\x80 ", "\xE2\x80", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim(c.input), c.trimmed) << c.input;
    EXPECT_EQ(char_count(c.input), c.chars) << c.input;
  }
  EXPECT_TRUE(is_valid_utf8("ñ€😀"));
  EXPECT_FALSE(is_valid_utf8("\xC0\x80"));      // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
}

}  // namespace
}  // namespace tevask::text
