// The streamed comparison of two large sides, read whole and in tiny pieces, so that every
// rule is also met where a buffer ends.
#include "actions/compare.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tevask::actions {
namespace {

// Gives at most `piece` bytes per read, as a pipe may.
class Trickle final : public ByteStream {
 public:
  Trickle(std::string_view text, std::size_t piece) : rest_(text), piece_(piece) {}
  Result<std::size_t> read(std::span<char> into) override {
    // Takes the smaller of the two sizes, so a piece of 1 MiB still stays within the caller's
    // buffer.
    return rest_.read(into.first(std::min(into.size(), piece_)));
  }

 private:
  TextStream rest_;
  std::size_t piece_;
};

// Fails from its first read on, standing for a side that cannot be read at all.
class Failing final : public ByteStream {
 public:
  Result<std::size_t> read(std::span<char>) override { return fail("lectura rota"); }
};

std::string lines(std::size_t count, std::string_view line = "línea de texto\n") {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += line;
  return out;
}

TEST(CompareLargeSides, Outcomes) {
  // Line 5000 differs 2,500 bytes in: each excerpt starts with the 1,024 bytes before it.
  std::string before_diff = lines(4999) + std::string(2500, 'a');
  // The excerpts run on past the differing line to the end of the side, so the ten lines after the
  // mark belong to both expected values.
  std::string big_old = before_diff + "X" + lines(10);
  std::string big_new = before_diff + "Y" + lines(10);
  std::string same = lines(100'000);

  struct Case {
    const char* name;
    std::string old_side, new_side;
    bool normalize;
    StreamComparison expected;
  };
  const Case cases[] = {
      {"equal streams", same, same, false, StreamEqual{}},
      {"both empty", "", "", false, StreamEqual{}},
      {"difference deep in a long line", big_old, big_new, false,
       FirstDifference{5000, std::string(1024, 'a') + "X" + lines(10),
                       std::string(1024, 'a') + "Y" + lines(10)}},
      {"one side a prefix ending at a line end", "a\nb\n", "a\nb\nc\nd", false,
       FirstDifference{3, "", "c\nd"}},
      {"context since the last line feed", "uno\ndos tres", "uno\ndos cuatro", false,
       FirstDifference{2, "dos tres", "dos cuatro"}},
      {"a NUL after the difference in the same chunk", "abc\ndef", std::string("abc\nxyz\0", 8),
       false, StreamBinary{}},
      {"a NUL in the old side's excerpt", std::string("ab\n1\0", 5) + lines(1000, "z\n"), "ab\n2",
       false, StreamBinary{}},
      {"CR LF equals LF when normalised", lines(2000, "x y\r\n"), lines(2000, "x y\n"), true,
       StreamEqual{}},
      {"LF equals CR LF the other way round", "a\nb\n", "a\r\nb\r\n", true, StreamEqual{}},
      {"CR LF differs from LF otherwise", "x\r\n", "x\n", false,
       FirstDifference{1, "x\r\n", "x\n"}},
      {"a lone CR facing LF keeps its CR in the excerpt", "ab\rc", "ab\nc", true,
       FirstDifference{1, "ab\rc", "ab\nc"}},
      {"a CR at the very end facing LF", "ab\r", "ab\n", true, FirstDifference{1, "ab\r", "ab\n"}},
      {"invalid UTF-8 in an excerpt is replaced", "v\xFF", "v\xFE", false,
       FirstDifference{1, "v\xEF\xBF\xBD", "v\xEF\xBF\xBD"}},
  };
  for (const auto& c : cases) {
    // Pieces of 1 byte split each CR LF pair and each multibyte character between reads; 7 and
    // 8191 put the ends at offsets that do not line up with powers of two.
    for (std::size_t piece :
         {std::size_t(1) << 20, std::size_t(1), std::size_t(7), std::size_t(8191)}) {
      // Built anew for each run, because reading uses a stream up.
      Trickle a(c.old_side, piece), b(c.new_side, piece);
      auto got = compare_large_sides(a, b, c.normalize);
      ASSERT_TRUE(got) << c.name;
      EXPECT_EQ(*got, c.expected) << c.name << ", pieces of " << piece;
    }
  }
}

TEST(CompareLargeSides, AReadFailureEndsTheComparison) {
  TextStream fine("abc");
  Failing broken;
  EXPECT_EQ(compare_large_sides(fine, broken, false), fail("lectura rota"));
  // `fine` may already be used up by the call above; the broken side still decides the answer.
  EXPECT_EQ(compare_large_sides(broken, fine, true), fail("lectura rota"));
}

TEST(CompareLargeSides, ExcerptsAreBounded) {
  // A first difference at the very start: each excerpt is the bounded rest of its side.
  std::string old_side = "A" + lines(700, "ab\n");
  std::string new_side = "B" + std::string(200'000, 'x');
  TextStream a(old_side), b(new_side);
  auto got = compare_large_sides(a, b, false);
  ASSERT_TRUE(got);
  const auto& d = std::get<FirstDifference>(*got);
  // The line bound stops the old side, whose first of 600 lines is "Aab". The new side has no line
  // feed at all, so the byte bound stops it.
  EXPECT_EQ(d.before, "A" + lines(599, "ab\n") + "ab\n");
  EXPECT_EQ(std::count(d.before.begin(), d.before.end(), '\n'), 600);
  EXPECT_EQ(d.after.size(), kExcerptBytes);
}

TEST(ReadExcerpt, KeepsSixHundredLinesOrTheByteBound) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // The last case puts the bound exactly on a line end: the 600th line feed is kept and nothing of
  // "tail" follows it.
  const Case cases[] = {
      {"700 short lines", lines(700, "l\n"), lines(600, "l\n")},
      {"one long line", std::string(200'000, 'q'), std::string(kExcerptBytes, 'q')},
      {"short text", "a\nb", "a\nb"},
      {"exactly 600 lines then more", lines(600, "x\n") + "tail", lines(600, "x\n")},
  };
  for (const auto& c : cases) {
    // No single read of 4,096 bytes can hold the long line, so the excerpt has to be joined from
    // several.
    Trickle s(c.input, 4096);
    EXPECT_EQ(read_excerpt(s), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tevask::actions
