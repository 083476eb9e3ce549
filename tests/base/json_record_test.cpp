/*
 * Drives the table-based JSON record reader and writer through two sample records. kFields ties
 * each member of Sample to a key, and that one table serves both read, which parses text and
 * applies a set of Rules, and written, which turns a record back into text. Shape does the same
 * for a record whose "type" tag chooses the list of fields. The failing cases carry the exact
 * error text, so a change of wording breaks them just as a change of behaviour does.
 */
#include "base/json_record.hpp"

#include <gtest/gtest.h>

namespace tevask::json_record_test {

enum class Color : std::uint8_t { Red, Blue };
constexpr std::array<std::string_view, 2> kColors = {"red", "blue"};
// The value indexes kColors directly, so it must be one of the two enumerators, and the names must
// stand in enumerator order.
std::string_view color_name(Color c) {
  return kColors[static_cast<std::size_t>(c)];
}

// One member of each kind a table handles.
struct Sample {
  std::string name;
  std::uint32_t count = 7;
  std::optional<std::string> note;
  std::vector<std::string> tags;
  bool flag = false;
  Color color = Color::Red;
  std::optional<std::string> legacy;  // read, never written
  std::string shown;                  // written, never read
  bool operator==(const Sample&) const = default;
};

using P = json::Presence;
constexpr auto kWhenEmpty = json::Omit::WhenEmpty;

// The order here is both the order in which keys are written and the position of each member in
// the array forms: ["a",3] sets name and count. The written-only entry counts towards the length
// too, so arrays are measured against 8 elements.
constexpr std::array<json::Field<Sample>, 8> kFields{{
    json::field<&Sample::name>("name", P::Required),
    json::field<&Sample::count>("count", P::Defaulted),
    json::field<&Sample::note>("note", P::Nullable),
    json::field<&Sample::tags, kWhenEmpty>("tags", P::Defaulted),
    json::field<&Sample::flag, kWhenEmpty>("flag", P::Defaulted),
    json::named<&Sample::color, &color_name>("color", P::Defaulted),
    json::read_only<&Sample::legacy>("legacy", P::Nullable),
    json::written<&Sample::shown, kWhenEmpty>("shown"),
}};

Result<Sample> read(std::string_view text, const json::Rules& rules) {
  // Repeated keys must survive the parse. If they were refused or merged here, read_record would
  // never see the second one, and rules.repeats could not choose between the later value and a
  // "duplicate field" error.
  auto parsed = json::parse(text, json::Duplicates::KeepAll);
  if (!parsed) return fail(parsed.error());
  // The fresh Sample is the starting point, so a member that no key sets, such as shown, keeps its
  // initial value.
  return json::read_record(*parsed, Sample{}, kFields, rules);
}

std::string written(const Sample& s) {
  std::string out;
  json::TextWriter w(out);
  json::write_record(w, s, kFields);
  return out;
}

// A record tagged by "type", with fields of its own for one of its two variants.
struct Shape {
  enum class Kind : std::uint8_t { Dot, Box };
  Kind kind = Kind::Dot;
  std::uint32_t side = 0;  // Box
  bool operator==(const Shape&) const = default;
};

// These names follow the order of Shape::Kind, because index_of and set_index only cast between an
// enumerator and its position: "box" is entry 1, which becomes Kind::Box. A new kind needs the
// same place here and in kShapeVariants.
constexpr std::array<std::string_view, 2> kShapeIds = {"dot", "box"};
constexpr std::array<json::Field<Shape>, 1> kBoxFields{{
    json::field<&Shape::side>("side", P::Required),
}};
constexpr std::array<json::Variant<Shape>, 2> kShapeVariants{
    {{"Dot", {}, 0}, {"Box", kBoxFields, 1}}};
constexpr json::Variants<Shape> kShape{
    .tag = "type",
    .what = "internally tagged enum Shape",
    .ids = kShapeIds,
    .variants = kShapeVariants,
    .index_of = [](const Shape& s) { return static_cast<std::size_t>(s.kind); },
    .set_index = [](Shape& s, std::size_t i) { s.kind = static_cast<Shape::Kind>(i); },
    .repeats = json::Repeats::Refused,
};

}  // namespace tevask::json_record_test

namespace tevask::json {
// Lets the table read a Color. The specialisation has to be declared in a namespace that encloses
// the template, which is why json_record_test is closed and reopened around it. The index found in
// kColors is cast straight to Color.
template <>
struct Codec<json_record_test::Color> {
  static Result<json_record_test::Color> decode(const Json& v) {
    auto index = decode_unit_variant(v, "enum Color", json_record_test::kColors);
    if (!index) return fail(std::move(index.error()));
    return static_cast<json_record_test::Color>(*index);
  }
};
}  // namespace tevask::json

namespace tevask::json_record_test {
namespace {

constexpr json::Rules kObject{.name = "Sample"};
constexpr json::Rules kRefusing{.name = "Sample", .repeats = json::Repeats::Refused};
constexpr json::Rules kNamed{.name = "Sample", .name_errors = true};
// With a minimum of two, ["a"] fails as "invalid length 1" while ["a",3] reads. The positional
// form below sets no minimum; there ["a"] reads, and [] fails because the required name is
// missing.
constexpr json::Rules kSequence{
    .name = "Sample", .array = json::ArrayForm::Sequence, .min_array = 2};
constexpr json::Rules kPositional{.name = "Sample", .array = json::ArrayForm::Positional};

TEST(JsonRecord, ReadsByTheRecordsRules) {
  struct Case {
    const char* what;
    const json::Rules& rules;
    const char* text;
    std::string error;  // empty: reads
  };
  // An absent key and a null are separate cases. Without name the error is a missing field, with a
  // null name it is a wrong type, and a null count is refused even though count may be absent.
  const Case cases[] = {
      {"only the required key", kObject, R"({"name":"a"})", ""},
      {"unknown keys skipped", kObject, R"({"name":"a","x":{"deep":[1]}})", ""},
      {"the required key missing", kObject, R"({"count":1})", "missing field `name`"},
      {"null for a required text", kObject, R"({"name":null})",
       "invalid type: null, expected a string"},
      {"null for a defaulted number", kObject, R"({"name":"a","count":null})",
       "invalid type: null, expected u32"},
      {"a fraction for a number", kObject, R"({"name":"a","count":1.5})",
       "invalid type: floating point `1.5`, expected u32"},
      {"an unknown enumeration name", kObject, R"({"name":"a","color":"green"})",
       "unknown variant `green`, expected one of `red`, `blue`"},
      {"an older key is still read", kObject, R"({"name":"a","legacy":"x"})", ""},
      {"a written-only key is not recognised", kObject, R"({"name":"a","shown":5})", ""},
      {"a key twice where the later wins", kObject, R"({"name":"a","name":"b"})", ""},
      {"a key twice where it is refused", kRefusing, R"({"name":"a","name":"b"})",
       "duplicate field `name`"},
      {"an unknown key twice is never refused", kRefusing, R"({"name":"a","x":1,"x":2})", ""},
      {"the field named in its error", kNamed, R"({"name":"a","count":-1})",
       "`count`: invalid value: integer `-1`, expected u32"},
      {"a missing key is not prefixed", kNamed, R"({})", "missing field `name`"},
      {"not an object", kObject, R"("a")", R"(invalid type: string "a", expected struct Sample)"},
      {"an array where none is allowed", kObject, R"(["a"])",
       "invalid type: sequence, expected struct Sample"},
      {"a sequence of the minimum", kSequence, R"(["a",3])", ""},
      {"a sequence too short", kSequence, R"(["a"])",
       "invalid length 1, expected struct Sample with 2 elements"},
      {"a sequence too long", kSequence, R"(["a",1,null,[],false,"red",null,"x","y"])",
       "invalid length 9, expected 8 elements in sequence"},
      {"a positional array checks what it lacks", kPositional, R"([])", "missing field `name`"},
      {"a positional array of one", kPositional, R"(["a"])", ""},
      {"a positional array too long", kPositional, R"(["a",1,null,[],false,"red",null,"x","y"])",
       "invalid value: sequence, expected an array of at most 8 elements"},
  };
  for (const auto& c : cases) {
    auto r = read(c.text, c.rules);
    // A read that succeeds where an error was expected compares as an empty string, so it fails
    // the case and never calls error() on a success.
    if (c.error.empty())
      EXPECT_TRUE(r) << c.what << ": " << r.error();
    else
      EXPECT_EQ(r ? "" : r.error(), c.error) << c.what;
  }

  // The table above shows only that such texts read; from here on the resulting values are
  // checked. Each field takes its own later entry, even with the repeats interleaved.
  auto later = read(R"({"name":"a","count":1,"name":"b","count":2})", kObject);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->name, "b");
  EXPECT_EQ(later->count, 2u);
  auto shown = read(R"({"name":"a","shown":"x"})", kObject);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->shown, "");
  // Seven of the eight positions are given, and the absent last one belongs to shown, which is not
  // read. {"blue":null} is the object spelling of "blue".
  auto positional = read(R"(["a",3,"n",["t"],true,{"blue":null},"old"])", kPositional);
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(*positional, (Sample{"a", 3, "n", {"t"}, true, Color::Blue, "old", ""}));
}

TEST(JsonRecord, WritesTheTableInOrderLeavingOutWhatIsEmpty) {
  struct Case {
    const char* what;
    Sample record;
    const char* expected;
  };
  // Only fields marked kWhenEmpty can be left out. count has no such mark, so its 0 is still
  // written in the second case, and an absent note becomes null.
  const Case cases[] = {
      {"defaults: empty list, false and empty text left out, none written as null",
       {},
       R"({"name":"","count":7,"note":null,"color":"red"})"},
      {"every member set; the older one never written",
       {"a\"b", 0, "n", {"x", "y"}, true, Color::Blue, "old", "s"},
       R"({"name":"a\"b","count":0,"note":"n","tags":["x","y"],"flag":true,"color":"blue",)"
       R"("shown":"s"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written(c.record), c.expected) << c.what;
    // The same call builds a value instead of text. Its dump must equal the expected text, so both
    // writers have to agree on key order and on what is left out.
    json::TreeWriter tree;
    json::write_record(tree, c.record, kFields);
    EXPECT_EQ(json::dump(tree.take()), c.expected) << c.what << ", as a value";
  }
  // What is written reads back as the same record, bar the members that only go one way.
  Sample full{"a", 1, std::nullopt, {"t"}, true, Color::Blue, std::nullopt, ""};
  // Reading with kRefusing also fails if the writer puts out one of the table's keys twice. The
  // one-way members are empty in full, since a value in either would be lost on the way and the
  // records would differ.
  auto back = read(written(full), kRefusing);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, full);
}

TEST(JsonRecord, VariantsReadTheirTagAndWriteItFirst) {
  auto shape = [](std::string_view text) -> Result<Shape> {
    // As in read, repeats are kept here so that a second "type" reaches read_variant, where kShape
    // refuses it.
    auto parsed = json::parse(text, json::Duplicates::KeepAll);
    if (!parsed) return fail(parsed.error());
    return json::read_variant(*parsed, kShape);
  };
  struct Case {
    const char* what;
    const char* text;
    std::string error;
  };
  // Fields belong to the chosen variant: Dot has none, so its "side" is skipped even though it
  // holds a text, while Box requires it. The tag may follow the fields it governs.
  const Case cases[] = {
      {"a variant without fields", R"({"type":"dot","side":"ignored"})", ""},
      {"the tag after the fields", R"({"side":2,"type":"box"})", ""},
      {"the array form", R"(["box",2])", ""},
      {"a field of the variant missing", R"({"type":"box"})", "missing field `side`"},
      {"no tag", R"({"side":2})", "missing field `type`"},
      {"an unknown tag", R"({"type":"ring"})",
       "unknown variant `ring`, expected one of `dot`, `box`"},
      {"a tag that is not a text", R"({"type":1})",
       "invalid type: integer `1`, expected variant identifier"},
      {"the tag twice", R"({"type":"box","type":"box","side":1})", "duplicate field `type`"},
      {"neither object nor array", "3",
       "invalid type: integer `3`, expected internally tagged enum Shape"},
  };
  for (const auto& c : cases) {
    auto r = shape(c.text);
    if (c.error.empty())
      EXPECT_TRUE(r) << c.what << ": " << r.error();
    else
      EXPECT_EQ(r ? "" : r.error(), c.error) << c.what;
  }
  // The tag stands last in this input and first in the output, so the order comes from
  // write_variant and not from the text read.
  auto box = shape(R"({"side":2,"type":"box"})");
  ASSERT_TRUE(box);
  std::string out;
  json::TextWriter w(out);
  json::write_variant(w, *box, kShape);
  EXPECT_EQ(out, R"({"type":"box","side":2})");
}

TEST(JsonRecord, ValuesAreTakenOutOfTheParsedText) {
  // A map keeps the later of two entries with one key; a list is read element by element.
  auto v = json::parse(R"({"a":["x"],"b":[],"a":["y","z"]})", json::Duplicates::KeepAll);
  ASSERT_TRUE(v);
  std::map<std::string, std::vector<std::string>> map;
  ASSERT_TRUE(json::take(map, *v));
  EXPECT_EQ(map, (std::map<std::string, std::vector<std::string>>{{"a", {"y", "z"}}, {"b", {}}}));
  // The text is moved out, not copied.
  const auto& members = v->get_ref<const Json::object_t&>();
  // Two entries share the key "a", so the later one is reached by position: entry 2, after "a" and
  // "b". Its "y" went into the map and left an empty string behind.
  EXPECT_EQ(std::next(members.begin(), 2)->second.at(0), "");

  // The bad element sits two levels down, in the second inner list, and its message comes out with
  // no path added.
  Json bad = Json::parse(R"([["x"],[1]])");
  std::vector<std::vector<std::string>> lists;
  auto r = json::take(lists, bad);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace tevask::json_record_test
