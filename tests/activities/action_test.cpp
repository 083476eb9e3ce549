/*
 * Runs Action::deserialize over a table of JSON texts, in both forms an action can take: an object
 * whose type key names the variant, or an array with that tag first and the fields after it in
 * order. Each text is parsed into a tree and then deserialized; a row expects either an equal
 * Action or an error. Error texts are compared in full, so a change to a message has to be made
 * here too.
 */
#include "activities/action.hpp"

#include <gtest/gtest.h>

namespace tevask::activities {
namespace {

TEST(ActionRecord, ReadingTextsOfBothForms) {
  struct Case {
    const char* what;
    const char* input;
    std::optional<Action> read;  // none: fails with `error`
    // Left empty in a failing row, it stands for the unknown variant message, which the loop
    // builds from kTags.
    const char* error = "";
  };
  const char* kTags =
      "expected one of `largeFiles`, `gitStatus`, `listScripts`, `runScript`, `runCommand`, "
      "`exec`, `terminal`";
  // A field with a default may be left out: ["largeFiles",7] reads with hideTechnical true, but a
  // missing limit fails. 4294967296 is 2^32, one more than a u32 holds. The lengths in the array
  // errors leave out the tag, so ["exec","a","b","c"] counts as 3 against the 2 fields of exec.
  const Case cases[] = {
      {"tag among the fields", R"({"limit":5,"type":"largeFiles","hideTechnical":false})",
       Action::large_files(5, false)},
      {"hideTechnical defaults to true", R"({"type":"largeFiles","limit":5})",
       Action::large_files(5, true)},
      {"saved command by its id alone", R"({"type":"runCommand","id":"c1"})",
       Action::run_command("c1", "", "")},
      {"unknown keys ignored", R"({"type":"terminal","x":[1]})", Action::terminal()},
      {"array of a script", R"(["runScript","build"])", Action::run_script("build")},
      {"array leaving a default off", R"(["largeFiles",7])", Action::large_files(7, true)},
      {"array of a command in full", R"(["runCommand","i","t","c"])",
       Action::run_command("i", "t", "c")},
      {"missing limit", R"({"type":"largeFiles"})", {}, "missing field `limit`"},
      {"negative limit",
       R"({"type":"largeFiles","limit":-1})",
       {},
       "invalid value: integer `-1`, expected u32"},
      {"limit past u32",
       R"({"type":"largeFiles","limit":4294967296})",
       {},
       "invalid value: integer `4294967296`, expected u32"},
      {"limit with a fraction",
       R"({"type":"largeFiles","limit":10.5})",
       {},
       "invalid type: floating point `10.5`, expected u32"},
      {"null title",
       R"({"type":"runCommand","id":"c","title":null})",
       {},
       "invalid type: null, expected a string"},
      {"type twice",
       R"({"type":"exec","command":"ls","type":"exec"})",
       {},
       "duplicate field `type`"},
      {"field twice",
       R"({"type":"exec","command":"ls","command":"pwd"})",
       {},
       "duplicate field `command`"},
      {"tag in another case", R"({"type":"GitStatus"})", {}, ""},
      {"tag not a string",
       R"({"type":3})",
       {},
       "invalid type: integer `3`, expected variant identifier"},
      {"empty object", "{}", {}, "missing field `type`"},
      {"empty array", "[]", {}, "missing field `type`"},
      {"array tag not a string",
       "[1]",
       {},
       "invalid type: integer `1`, expected variant identifier"},
      {"neither object nor array",
       R"("exec")",
       {},
       R"(invalid type: string "exec", expected internally tagged enum Action)"},
      {"field-less variant with more",
       R"(["gitStatus",1])",
       {},
       "invalid length 1, expected 0 elements in sequence"},
      {"array too long",
       R"(["exec","a","b","c"])",
       {},
       "invalid length 3, expected 2 elements in sequence"},
      // A short array names the variant and counts all its fields.
      {"largest files too short",
       R"(["largeFiles"])",
       {},
       "invalid length 0, expected struct variant Action::LargeFiles with 2 elements"},
      {"saved command too short",
       R"(["runCommand"])",
       {},
       "invalid length 0, expected struct variant Action::RunCommand with 3 elements"},
      {"exec too short",
       R"(["exec"])",
       {},
       "invalid length 0, expected struct variant Action::Exec with 2 elements"},
      {"script too short",
       R"(["runScript"])",
       {},
       "invalid length 0, expected struct variant Action::RunScript with 1 elements"},
  };
  for (const auto& c : cases) {
    // Both copies of a repeated key have to survive parsing, or the duplicate field rows would see
    // a single key and succeed. value() needs each input to be valid JSON, so the failures tested
    // come from deserialize.
    Json v = json::parse(c.input, json::Duplicates::KeepAll).value();
    auto r = Action::deserialize(v);
    if (c.read) {
      ASSERT_TRUE(r) << c.what << ": " << r.error();
      EXPECT_EQ(*r, *c.read) << c.what;
      continue;
    }
    ASSERT_FALSE(r) << c.what;
    std::string expected =
        *c.error ? c.error : std::string("unknown variant `GitStatus`, ") + kTags;
    EXPECT_EQ(r.error(), expected) << c.what;
  }
}

}  // namespace
}  // namespace tevask::activities
