/*
 * Holds TextWriter and TreeWriter against the JSON library: each sample is parsed, then written
 * compactly, indented and as a tree, and all three must match. The other tests cover parsing with
 * repeated keys and decoding a unit variant to its index.
 */
#include "base/json_writer.hpp"

#include <gtest/gtest.h>

namespace tevask::json {
namespace {

// The writer must give byte for byte what the library's dump gives, in both styles.
TEST(TextWriter, WritesWhatTheLibraryWrites) {
  // Raw literals keep their backslashes, so the parser decodes the escapes and TextWriter has to
  // produce them anew. The numbers include the largest unsigned and the smallest signed 64-bit
  // integers.
  const char* texts[] = {
      "null",
      "[]",
      "{}",
      R"({"a":[],"b":{},"c":[{}],"d":[[[]]]})",
      R"({"n":[0,-1,18446744073709551615,-9223372036854775808,1.5,1e300]})",
      R"(["quote \" backslash \\ slash / tab \t nl \n cr \r ff \f bs \b",
          "\u0001\u001f\u007f", "ñ á € 😀", "C:\\Proyectos\\web"])",
      R"({"outer":{"inner":{"deep":[1,{"x":true,"y":false,"z":null}]},"after":"v"},"last":[1,2]})",
  };
  for (const char* text : texts) {
    auto v = parse(text);
    ASSERT_TRUE(v) << text;
    std::string compact, indented;
    TextWriter c(compact), i(indented, Style::Indented);
    c.value(*v);
    i.value(*v);
    EXPECT_EQ(compact, dump(*v)) << text;
    EXPECT_EQ(indented, dump_pretty(*v)) << text;
    TreeWriter t;
    t.value(*v);
    EXPECT_EQ(t.take(), *v) << text;
  }
  // Bytes that are not UTF-8 come out as U+FFFD, as the library's replacing dump gives them.
  for (std::string bad : {"a\xC3(b", "\xE2\x82", "\xE2\x82(", "\xF0\x9F\x98", "\xED\xA0\x80",
                          "\xC0\xAF", "\xFF", "\xE0\x80\x80", "\xF4\x90\x80\x80"}) {
    std::string out;
    // The inputs include cut sequences, a surrogate (ED A0 80), an overlong slash (C0 AF) and a
    // value past U+10FFFF (F4 90 80 80). The number of replacement characters must match too.
    append_string(out, bad);
    EXPECT_EQ(out, dump(Json(bad))) << testing::PrintToString(bad);
  }
}

TEST(StrictParse, KeepAllKeepsEveryMemberInTextOrder) {
  auto v =
      parse(R"({"a":1,"b":{"x":[{"k":1},{"k":2,"k":3}]},"a":{"c":2},"b":[]})", Duplicates::KeepAll);
  ASSERT_TRUE(v);
  std::vector<std::string> keys;
  for (const auto& [k, member] : v->items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "a", "b"}));
  EXPECT_EQ(dump(*v), R"({"a":1,"b":{"x":[{"k":1},{"k":2,"k":3}]},"a":{"c":2},"b":[]})");
  // A later value takes the place of the first: "a" stays ahead of "b", and the inner
  // {"k":2,"k":3} becomes {"k":3}.
  auto last =
      parse(R"({"a":1,"b":{"x":[{"k":1},{"k":2,"k":3}]},"a":{"c":2}})", Duplicates::KeepLast);
  ASSERT_TRUE(last);
  EXPECT_EQ(dump(*last), R"({"a":{"c":2},"b":{"x":[{"k":1},{"k":3}]}})");
}

TEST(UnitVariant, TakesTheNameOrTheTaggedObject) {
  static constexpr std::array<std::string_view, 2> names = {"low", "high"};
  struct Case {
    const char* json;
    Result<std::size_t> expected;
  };
  // The expected number is a position in names. Case matters, and the object form needs exactly
  // one key, with null as its value.
  const Case cases[] = {
      {R"("high")", 1},
      {R"({"low":null})", 0},
      {R"("Low")", fail("unknown variant `Low`, expected one of `low`, `high`")},
      {R"({})", fail("invalid length 0, expected map with a single key")},
      {R"({"low":null,"high":null})", fail("invalid length 2, expected map with a single key")},
      {R"({"low":{}})", fail("invalid type: map, expected unit variant")},
      {"3", fail("invalid type: integer `3`, expected enum Level")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decode_unit_variant(Json::parse(c.json), "enum Level", names), c.expected) << c.json;
}

}  // namespace
}  // namespace tevask::json
