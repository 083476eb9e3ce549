#include "complete/fuzzy.hpp"

#include <gtest/gtest.h>

namespace tevask::complete {
namespace {

TEST(FuzzyScore, Bands) {
  struct Case {
    const char* candidate;
    const char* typed;
    std::optional<std::int32_t> score;
  };
  const std::string long300(300, 'a'), long200(200, 'a');
  const Case cases[] = {
      {"anything", "", 1},
      {"", "", 1},
      {"git", "git", 397},
      {"Get-ChildItem", "get-c", 337},  // prefix in another case, 13 bytes
      {long300.c_str(), "aa", 200},     // the length counts at most 200
      {long200.c_str(), "aa", 200},
      {"checkout", "co", 111},      // word start, 4 skipped
      {"node_modules", "nm", 126},  // the m follows an underscore
      {"stash", "sth", 121},        // the adjacent t adds 8
      {"status", "t", std::nullopt},
      {"ab", "abc", std::nullopt},
      {"xaxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxxxxxxxxxxxxxxxxb",
       "ab", 1},              // skipped characters outweigh the bonuses
      {"Ñandú", "ñan", 343},  // full lower-casing beyond ASCII
      {"sta", "ats", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fuzzy_score(c.candidate, c.typed), c.score) << c.candidate << " / " << c.typed;
}

std::vector<CompletionItem> options(std::initializer_list<const char*> inserts) {
  std::vector<CompletionItem> out;
  for (auto i : inserts) out.push_back(CompletionItem::from_text(i, "option"));
  return out;
}

TEST(FuzzyScore, OptionsLookPastTheirDashes) {
  auto single = score_options(options({"-f", "--force", "/s"}), "-");
  ASSERT_EQ(single.size(), 3u);
  EXPECT_EQ(single[0].score, 11);  // one dash typed, one dash of its own
  EXPECT_EQ(single[1].score, 1);
  EXPECT_EQ(single[2].score, 1);

  auto long_form = score_options(options({"--force", "-f", "--from"}), "--fo");
  ASSERT_EQ(long_form.size(), 2u);
  EXPECT_EQ(long_form[0].item.insert, "--force");
  EXPECT_EQ(long_form[0].score, 405);
  EXPECT_EQ(long_form[1].item.insert, "--from");  // "fo" spread over "from", -f has no o
  EXPECT_EQ(long_form[1].score, 124);
}

TEST(FuzzyScore, DidYouMeanOffersOneEditAway) {
  auto names = [] { return options({"status", "stash", "git", "sta"}); };
  struct Case {
    const char* typed;
    std::vector<std::string> offered;
  };
  const Case cases[] = {
      {"stauts", {"status"}},   // two neighbours swapped
      {"statu", {"status"}},    // one missing
      {"statuss", {"status"}},  // one extra
      {"stasj", {"stash"}},     // one wrong
      {"status", {}},           // the word itself is not a correction
      {"GIT", {}},              // equal once lower-cased
      {"sat", {"sta"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& s : did_you_mean(names(), c.typed)) {
      EXPECT_EQ(s.score, 1);
      EXPECT_EQ(s.item.detail, "¿Querías decir esto?");
      got.push_back(s.item.insert);
    }
    EXPECT_EQ(got, c.offered) << c.typed;
  }
}

}  // namespace
}  // namespace tevask::complete
