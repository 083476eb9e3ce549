/*
 * Tests the strict parser, the dumps, the ObjectReader that takes typed members out of an object,
 * and the two splitters that cut a text into pieces. By default parse refuses a repeated key; a
 * Duplicates mode changes that. ObjectReader lets a caller read several members and look at the
 * error once at the end. The splitters find only where pieces begin and end, and leave the check
 * of each piece to its own parse.
 */
#include "base/json.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace tevask::json {
namespace {

TEST(StrictParse, RefusesWhatTheFilesMustNotHold) {
  struct Case {
    const char* what;
    std::string text;
    bool ok;
  };
  // Keys are compared within one object, so siblings may share one. 256 nested arrays are accepted
  // and 300 refused. In the invalid string, C3 opens a two-byte sequence that 28, a plain
  // parenthesis, cannot continue.
  const Case cases[] = {
      {"plain object", R"({"a":1,"b":[true,null,"x"]})", true},
      {"repeated key", R"({"a":1,"a":2})", false},
      {"repeated key deeper", R"({"x":[{"k":1,"k":1}]})", false},
      {"same key in sibling objects", R"([{"k":1},{"k":2}])", true},
      {"byte-order mark", "\xEF\xBB\xBF{}", false},
      {"invalid UTF-8 in a string", "\"\xC3\x28\"", false},
      {"trailing text", "{} x", false},
      {"trailing comma", R"({"a":1,})", false},
      {"comment", "{/*c*/}", false},
      {"empty", "", false},
      {"deep nesting", std::string(300, '[') + std::string(300, ']'), false},
      {"nesting at the limit", std::string(256, '[') + std::string(256, ']'), true},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text).has_value(), c.ok) << c.what;
  EXPECT_EQ(parse(R"({"a":1,"a":2})").error(), "duplicate field `a`");
  auto last = parse(R"({"a":1,"a":2})", Duplicates::KeepLast);
  ASSERT_TRUE(last);
  EXPECT_EQ((*last)["a"], 2);

  // Large objects find their repeats through an index: the key repeated early and late, at
  // every depth, and the later value kept at the first place.
  std::string wide = "{";
  // wide holds k0 to k39 and stays open with a final comma, so each use has to add a last member
  // and the closing brace.
  for (int i = 0; i < 40; ++i) wide += fmt::format("\"k{}\":{},", i, i);
  // The inner object repeats k3 and the outer one k39. The inner repeat comes first in the text,
  // so k3 is the key reported.
  std::string nested = wide + R"("inner":)" + wide + R"("k3":"late"},"k39":"late"})";
  EXPECT_EQ(parse(nested).error(), "duplicate field `k3`");
  auto kept = parse(nested, Duplicates::KeepLast);
  ASSERT_TRUE(kept);
  // Forty numbered keys and "inner" make 41; the second k39 replaces a value and adds no entry.
  EXPECT_EQ(kept->size(), 41u);
  EXPECT_EQ(kept->begin().key(), "k0");
  EXPECT_EQ((*kept)["k39"], "late");
  EXPECT_EQ((*kept)["inner"]["k3"], "late");
  EXPECT_EQ(std::next(kept->begin(), 39).key(), "k39");
  EXPECT_EQ(parse(wide + R"("k40":0})").value().size(), 41u);
}

TEST(StrictParse, KeepsKeyOrderAndNumberKinds) {
  auto v = parse(R"({"z":5,"a":5.0,"m":-1,"big":18446744073709551615})");
  ASSERT_TRUE(v);
  EXPECT_EQ(dump(*v), R"({"z":5,"a":5.0,"m":-1,"big":18446744073709551615})");
  // 5.0 stays a floating-point number, so it does not decode as an integer although its value is
  // whole.
  EXPECT_FALSE(decode<std::int64_t>((*v)["a"]).has_value());
  EXPECT_EQ(decode<std::uint64_t>((*v)["big"]), 18446744073709551615ULL);
  EXPECT_EQ(dump_pretty(Json{{"a", 1}}), "{\n  \"a\": 1\n}");
}

TEST(ObjectReader, KeepsTheFirstError) {
  auto v = *parse(R"({"name":"x","n":"seven","flag":true})");
  ObjectReader r(v);
  auto name = r.req<std::string>("name");
  // The failed read yields 0 and reading goes on. The absent key after it fails too, but does not
  // replace this message.
  auto n = r.req<int>("n");
  auto missing = r.req<bool>("absent");
  EXPECT_EQ(name, "x");
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(missing);
  EXPECT_EQ(r.error(), "invalid type: string \"seven\", expected i32");

  // r keeps its error, so the successful reads need a new reader. Asking for an optional type
  // makes even a required key free to be absent.
  ObjectReader ok(v);
  EXPECT_EQ(ok.opt<int>("absent"), std::nullopt);
  EXPECT_EQ(ok.get_or<bool>("absent", true), true);
  EXPECT_EQ(ok.req<std::optional<int>>("absent"), std::nullopt);
  EXPECT_TRUE(ok.ok());
  ObjectReader wrong(Json::array());
  EXPECT_EQ(wrong.error(), "invalid type: sequence, expected struct");
}

TEST(Dump, ReplacesInvalidUtf8InsteadOfThrowing) {
  // The literals are split because a hex escape takes in every hex digit after it, and the letter
  // b is one.
  EXPECT_EQ(dump(Json("a\xff"
                      "b")),
            "\"a\xEF\xBF\xBD"
            "b\"");
}

}  // namespace
}  // namespace tevask::json

namespace tevask::json {
namespace {

struct SplitCase {
  const char* text;
  std::optional<std::vector<std::string_view>> expected;  // none: refused
};

// Checks either splitter. An empty list means success with no pieces, which is not the same as a
// refusal.
template <std::size_t N, class Split>
void check_split(const SplitCase (&cases)[N], Split split) {
  for (const auto& c : cases) {
    auto got = split(c.text);
    if (c.expected)
      EXPECT_EQ(got, *c.expected) << c.text;
    else
      EXPECT_FALSE(got) << c.text;
  }
}

TEST(SplitArray, FindsTheElementsOrRefusesTheText) {
  using Case = SplitCase;
  const Case cases[] = {
      {" [ ] ", std::vector<std::string_view>{}},
      {R"([1, {"a":"]},"}, ["x",[]] ,"s\"\\"])",
       std::vector<std::string_view>{"1", R"({"a":"]},"})", R"(["x",[]])", R"("s\"\\")"}},
      {"[1,]", std::nullopt},
      {"[,1]", std::nullopt},
      {"[1 2]", std::vector<std::string_view>{"1 2"}},  // left for the element's own parse
      {"[1] x", std::nullopt},
      {"[{\"a\":1]}", std::nullopt},
      {"[\"open]", std::nullopt},
      // A quote closes a string after an even run of backslashes, an odd run escapes it.
      {R"(["a\\", "b\\\"c", {"k":"\\\\\"}"}])",
       std::vector<std::string_view>{R"("a\\")", R"("b\\\"c")", R"({"k":"\\\\\"}"})"}},
      {R"(["a\"])", std::nullopt},
      {R"([{"k":"\\\"}])", std::nullopt},
      {"{\"a\":1}", std::nullopt},
      {"", std::nullopt},
  };
  check_split(cases, split_array);
}

TEST(SplitValues, ValuesOneAfterAnother) {
  // A string or bracketed value ends at its own close, a bare one such as 12 at white space. A
  // text that runs out inside a value is refused whole, with no pieces returned.
  const SplitCase cases[] = {
      {"", std::vector<std::string_view>{}},
      {" \n\t ", std::vector<std::string_view>{}},
      {"{\"a\":\"}\"}\n[1,[2]] \"s\\\"\" 12 true",
       std::vector<std::string_view>{"{\"a\":\"}\"}", "[1,[2]]", "\"s\\\"\"", "12", "true"}},
      {"} 1", std::vector<std::string_view>{"}", "1"}},  // left for the value's own parse
      {"{\"a\":1", std::nullopt},
      {"\"open", std::nullopt},
  };
  check_split(cases, split_values);
}

}  // namespace
}  // namespace tevask::json
