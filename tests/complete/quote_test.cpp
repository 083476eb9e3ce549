#include "complete/quote.hpp"

#include <gtest/gtest.h>

#include "support/bash_reads.hpp"

namespace tevask::complete {
namespace {

TEST(CompletionQuote, ThePartsOwnExamples) {
  struct Case {
    const char* text;
    std::optional<char> opening;
    bool keep_open;
    bool powershell;
    const char* insert;
  };
  const Case cases[] = {
      {"", std::nullopt, false, false, ""},
      {"src/main.cpp", std::nullopt, false, false, "src/main.cpp"},
      {"My Documents/", std::nullopt, true, false, "'My Documents/"},
      {"a b.txt", std::nullopt, false, false, "'a b.txt'"},
      {"it's.txt", std::nullopt, false, false, "'it'\\''s.txt'"},
      {"it's.txt", std::nullopt, false, true, "'it''s.txt'"},
      {"cost$.txt", '"', false, false, "\"cost\\$.txt\""},
      {"cost$.txt", '"', false, true, "\"cost`$.txt\""},
      {"cost$/", '"', true, false, "\"cost\\$/"},
      {"a\\b\"c`d", '"', false, false, "\"a\\\\b\\\"c\\`d\""},
      {"a`b\"c", '"', false, true, "\"a``b`\"c\""},
      {"don't", '\'', false, false, "'don'\\''t'"},
      {"x", '\'', true, false, "'x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quote_for_shell(c.text, c.opening, c.keep_open, c.powershell), c.insert) << c.text;
}

TEST(CompletionQuote, OnlyConservativeNamesStayBare) {
  for (auto bare : {"a-b_c.d", "v1.2.3", "user@host:/x", "a+b=c,d%e", "añoñé", "日本語"})
    EXPECT_EQ(quote_for_shell(bare, std::nullopt, false, false), bare) << bare;
  for (auto risky : {"a>b", "*x", "!x", "#x", "a\\b", "~x", "a?b", "[x]", "{a,b}", "a\tb", "x^y"})
    EXPECT_EQ(quote_for_shell(risky, std::nullopt, false, false).front(), '\'') << risky;
  // PowerShell keeps its own list: braces and at signs mean something there.
  EXPECT_EQ(quote_for_shell("stash@{0}", std::nullopt, false, true), "'stash@{0}'");
  EXPECT_EQ(quote_for_shell("it’s", std::nullopt, false, true), "'it’’s'");
  EXPECT_EQ(quote_for_shell("a>b", std::nullopt, false, true), "a>b");
}

TEST(CompletionQuote, TheHomeFolderStaysOutsideTheQuotes) {
  EXPECT_EQ(quote_path("~/My Documents/", std::nullopt, true, false), "~/'My Documents/");
  EXPECT_EQ(quote_path("~/src/", std::nullopt, true, false), "~/src/");
  EXPECT_EQ(quote_path("~/", std::nullopt, true, false), "~/");
  EXPECT_EQ(quote_path("~/a b", '"', false, false), "~/\"a b\"");
  EXPECT_EQ(quote_path("x/~/a b", std::nullopt, false, false), "'x/~/a b'");
}

// What bash itself makes of each insert: exactly the name, as one word.
TEST(CompletionQuote, BashReadsEveryInsertAsTheName) {
  const std::vector<std::string> names{
      "plain", "a b", "it's",  "a\"b", "$HOME",  "`id`",    "$(id)", "*",     "a?b", "[ab]",
      "!x",    "!!",  "#x",    "~x",   "a\\b",   "a;b|c&d", "x>y<z", "{a,b}", "é ü", "'",
      "''",    "-rf", "a\\'b", "$'x'", "%PATH%", "a  b",    "\\",    "x=y z"};
  for (const auto& name : names) {
    for (std::optional<char> opening :
         {std::optional<char>(), std::optional<char>('\''), std::optional<char>('"')}) {
      auto insert = quote_for_shell(name, opening, false, false);
      EXPECT_EQ(test::bash_reads(insert), std::vector<std::string>{name}) << "insert " << insert;
    }
  }
}

}  // namespace
}  // namespace tevask::complete
