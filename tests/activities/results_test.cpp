/*
 * Takes ActivityResult values through JSON and back, and checks which JSON shapes are read and
 * which are refused. The first test starts from C++ values: it writes them as text, parses the
 * text and compares the deserialized value with the one it began with. The second starts from
 * hand-written JSON and compares the exact error text. The last reads an object with members left
 * out and looks at the defaults. The tests share no state, so they can run in any order.
 */
#include "activities/action.hpp"

#include <gtest/gtest.h>

#include "base/json_writer.hpp"

namespace tevask::activities {
namespace {

std::string text_of(const ActivityResult& r) {
  return json::to_text(r);
}

TEST(ActivityResultRecord, EveryVariantRoundTripsAsOneFlatObject) {
  // Values are given by position, so they follow the order in which the struct declares its
  // members. The second member of GitChange is set in one entry and nullopt in the others, which
  // takes the optional through both states.
  GitRepoStatus repo{"/r",
                     "main",
                     std::nullopt,
                     2,
                     1,
                     {GitChange{"b", "a", "R", "Renombrado"}},
                     {GitChange{"m", std::nullopt, "M", "Modificado"}},
                     {},
                     {GitChange{"c", std::nullopt, "U", "Sin fusionar"}},
                     false};
  LargeFilesResult large{{{"src/", 10}, {"Archivos en la raíz", 3}},
                         "/r",
                         20,
                         true,
                         1,
                         {FileEntry{"x", "/r/src/x", "/r/src", 10}},
                         2,
                         3,
                         13,
                         {SkippedEntry{"/r/y", "Sin permiso de lectura"}},
                         1,
                         4,
                         false,
                         7};
  ScriptsResult scripts{true,
                        "/r",
                        "/r/package.json",
                        "/r",
                        "demo",
                        ManagerInfo{"pnpm", "archivo pnpm-lock.yaml"},
                        {ScriptInfo{"build", "vite build"}}};
  // The repository value has to stay third, because the check after the loop reads all[2].
  const std::vector<ActivityResult> all = {
      {GitResult{GitNotInstalled{"Git no está instalado o no se encuentra en el PATH."}}},
      {GitResult{GitNotRepository{"/home"}}},
      {GitResult{repo}},
      {large},
      {scripts},
      {ScriptsResult{false, "/r", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}}},
  };
  for (const auto& r : all) {
    auto text = text_of(r);
    Json v = Json::parse(text);
    auto back = ActivityResult::deserialize(v);
    // ASSERT leaves the test before *back is touched on a failed read. The streamed error() is
    // evaluated only when the assertion fails.
    ASSERT_TRUE(back) << text << ": " << back.error();
    EXPECT_EQ(*back, r) << text;
  }
  // A round trip alone would also pass with nested or reordered members. Comparing the first 46
  // characters, the length of the expected text, pins both tags at the top level and ahead of the
  // data.
  EXPECT_EQ(text_of(all[2]).substr(0, 46), R"({"type":"git","state":"repository","root":"/r")");
}

TEST(ActivityResultRecord, ReadingRules) {
  struct Case {
    const char* what;
    const char* input;
    const char* error;  // empty: reads
  };
  const Case cases[] = {
      {"tag after the members", R"({"state":"notRepository","folder":"/h","type":"git"})", ""},
      {"array form", R"(["git","notRepository","/h"])", ""},
      {"duplicate type", R"({"type":"git","type":"git","state":"notRepository","folder":"/h"})",
       "duplicate field `type`"},
      {"duplicate state", R"({"type":"git","state":"notRepository","state":"notRepository"})",
       "duplicate field `state`"},
      {"unknown tag", R"({"type":"Git"})",
       "unknown variant `Git`, expected one of `largeFiles`, `git`, `scripts`"},
      {"tag not a string", R"({"type":3})",
       "invalid type: integer `3`, expected variant identifier"},
      {"no tag", "{}", "missing field `type`"},
      {"empty array", "[]", "missing field `type`"},
      {"neither object nor array", "true",
       "invalid type: boolean `true`, expected internally tagged enum ActivityResult"},
      {"missing folder", R"({"type":"git","state":"notRepository"})", "missing field `folder`"},
      {"scripts with nulls left out",
       R"({"type":"scripts","found":false,"searchedFrom":"/","scripts":[]})", ""},
      {"scripts missing searchedFrom", R"({"type":"scripts","found":false,"scripts":[]})",
       "missing field `searchedFrom`"},
      {"manager refuses null name",
       R"({"type":"scripts","found":true,"searchedFrom":"/","scripts":[],"manager":{"name":null,"detectedBy":"x"}})",
       "invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    // KeepAll lets repeated keys reach deserialize, where the duplicate cases expect to be
    // refused. Every input must be well-formed JSON, since the parse result is unwrapped at once.
    Json v = json::parse(c.input, json::Duplicates::KeepAll).value();
    auto r = ActivityResult::deserialize(v);
    if (std::string_view(c.error).empty())
      EXPECT_TRUE(r) << c.what << ": " << r.error();
    else
      EXPECT_EQ(r ? std::string("read") : r.error(), c.error) << c.what;
  }
}

TEST(ActivityResultRecord, LargeFilesDefaultsDifferFromTheAction) {
  Json v = Json::parse(
      R"({"type":"largeFiles","root":"/","limit":3,"files":[],"scannedFiles":0,"scannedDirs":1,)"
      R"("totalBytes":0,"skipped":[],"skippedTotal":0,"symlinksSkipped":0,"cancelled":false,)"
      R"("durationMs":1})");
  auto r = ActivityResult::deserialize(v);
  ASSERT_TRUE(r) << r.error();
  // The reference points into r, so r has to outlive it.
  const auto& large = std::get<LargeFilesResult>(r->value);
  EXPECT_FALSE(large.hide_technical);
  EXPECT_TRUE(large.distribution.empty());
}

}  // namespace
}  // namespace tevask::activities
