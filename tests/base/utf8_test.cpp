/*
 * Checks the UTF-8 helpers from several sides that must agree: validation with replacement,
 * decoding of one sequence, stepping and encoding, and decoding of a stream that arrives in
 * pieces. The first two tests are tables of small inputs with the expected result beside each. The
 * last one builds random streams and takes make_valid as its reference, so it leans on the first
 * table for what the right text is.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <random>

namespace tevask::utf8 {
namespace {

constexpr std::string_view R = kReplacement;

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto p : parts) out.append(p);
  return out;
}

// One table for the validator and the replacement: each invalid stretch is one maximal subpart.
TEST(Utf8, ValidatesAndReplacesMaximalSubparts) {
  struct Case {
    const char* name;
    std::string input;
    std::string valid;
  };
  // The number of R in a row depends on how far the bytes could still begin a character. E0 must
  // be followed by A0 to BF, so in E0 80 AF no two bytes belong together and three R come out,
  // while F0 9F 98 is a good start of four bytes and gives one.
  const Case cases[] = {
      {"empty", "", ""},
      {"ASCII, longer than one word", "abcdefghijklmnop", "abcdefghijklmnop"},
      {"two, three and four bytes", "ñ€😀", "ñ€😀"},
      {"the last scalar value", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"a lone continuation byte", "a\x80z", cat({"a", R, "z"})},
      {"a lead byte that never starts one", "\xC0\xC1\xF5\xFF", cat({R, R, R, R})},
      {"overlong three bytes: each byte", "\xE0\x80\xAF", cat({R, R, R})},
      {"surrogate: each byte", "\xED\xA0\x80", cat({R, R, R})},
      {"past U+10FFFF: each byte", "\xF4\x90\x80\x80", cat({R, R, R, R})},
      {"a prefix cut by another lead", "\xE2\x82\xC3\xA9", cat({R, "é"})},
      {"a prefix cut by ASCII", "\xF0\x9F\x98x", cat({R, "x"})},
      {"a prefix cut by the end", "x\xF0\x9F", cat({"x", R})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid(c.input), c.input == c.valid);
    EXPECT_EQ(make_valid(c.input), c.valid);
    EXPECT_TRUE(is_valid(make_valid(c.input)));
  }
}

TEST(Utf8, DecodeGivesScalarsLengthsAndIncompleteEnds) {
  using K = Sequence::Kind;
  struct Case {
    const char* name;
    std::string input;
    char32_t scalar;
    std::size_t length;
    K kind;
  };
  // 80 cannot follow F0, so F0 80 is Invalid with length 1 even at the end of the input; E2 82
  // there is Incomplete because one more byte could finish it.
  const Case cases[] = {
      {"ASCII", "a", U'a', 1, K::Valid},
      {"four bytes", "😀", U'😀', 4, K::Valid},
      {"a cut prefix is incomplete", "\xE2\x82", 0xFFFD, 2, K::Incomplete},
      {"a broken prefix is invalid", "\xE2\x82z", 0xFFFD, 2, K::Invalid},
      {"a bad second byte", "\xF0\x80", 0xFFFD, 1, K::Invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = decode(c.input, 0);
    EXPECT_EQ(d.scalar, c.scalar);
    EXPECT_EQ(d.length, c.length);
    EXPECT_EQ(d.kind, c.kind);
  }
}

// Stepping treats an invalid byte as one character; the encoder is its inverse on valid text.
TEST(Utf8, StepsAndEncodesRoundTrip) {
  // decode takes E2 82 as one stretch of length 2, but next gives kInvalidByte for each of its two
  // bytes.
  std::string text = "a\xFFñ\xE2\x82€😀";
  std::vector<char32_t> got;
  for (std::size_t pos = 0; pos < text.size();) got.push_back(next(text, pos));
  EXPECT_EQ(got, (std::vector<char32_t>{U'a', kInvalidByte, U'ñ', kInvalidByte, kInvalidByte, U'€',
                                        U'😀'}));
  std::string out;
  for (char32_t c : {U'a', U'ñ', U'€', U'😀'}) append(out, c);
  EXPECT_EQ(out, "añ€😀");
  EXPECT_EQ(code_points(out), std::u32string(U"añ€😀"));
  EXPECT_EQ(code_points("a\xFF"), std::nullopt);
  // The € fills bytes 1 to 3, so offset 2 moves on to 4, the end, and offset 1 stays.
  EXPECT_EQ(boundary_at_or_after("a€", 2), 4u);
  EXPECT_EQ(boundary_at_or_after("a€", 1), 1u);
}

// However the stream is split into reads, the decoded text is the one of the whole stream.
TEST(Utf8, StreamDecodingMatchesWholeDecodingAtEverySplit) {
  std::mt19937 rng(11);
  // No piece starts with a continuation byte, so a cut prefix is never completed by the piece
  // after it.
  const std::string pieces[] = {"a", "ñ", "€", "😀", "\xFF", "\xE2\x82", "\xF0\x9F\x98", "\n"};
  for (int round = 0; round < 300; ++round) {
    std::string stream;
    for (int k = 0; k < 20; ++k) stream += pieces[rng() % std::size(pieces)];
    StreamDecoder decoder;
    std::string out;
    for (std::size_t at = 0; at < stream.size();) {
      std::size_t len = std::min<std::size_t>(stream.size() - at, 1 + rng() % 5);
      decoder.decode(std::string_view(stream).substr(at, len), out);
      at += len;
    }
    // What is still carried at the end of the stream is one cut sequence.
    if (decoder.carried() != 0) out.append(kReplacement);
    ASSERT_EQ(out, make_valid(stream)) << "round " << round;
  }
}

}  // namespace
}  // namespace tevask::utf8
