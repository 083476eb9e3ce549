#include "agent/remote/search_results.hpp"

#include <gtest/gtest.h>

namespace tevask::agent::remote {
namespace {

TEST(SearxngResults, OneJsonLinePerResult) {
  struct Case {
    const char* name;
    std::string reply;
    Result<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"members in quotes, a missing one null",
       R"({"results":[{"title":"Cobre","url":"https://a.example/c","content":"Precio\nhoy"},
                      {"url":"https://b.example/","title":"Sin resumen"}]})",
       "\"Cobre\" \"https://a.example/c\" \"Precio\\nhoy\"\n"
       "\"Sin resumen\" \"https://b.example/\" null"},
      {"an element that is no object", R"({"results":[3, {"title":1.5,"url":[],"content":{}}]})",
       "null null null\n1.5 [] {}"},
      {"empty results give the empty text", R"({"results":[]})", ""},
      {"results as an object", R"({"results":{"title":"x"}})", fail("Sin resultados.")},
      {"no results member", R"({"answers":[]})", fail("Sin resultados.")},
      {"a reply that is no object", R"([1,2])", fail("Sin resultados.")},
      {"not JSON", "<html>busca</html>", fail("SearXNG no ha devuelto JSON.")},
      {"JSON followed by more", R"({"results":[]} x)", fail("SearXNG no ha devuelto JSON.")},
  };
  for (const auto& c : cases) EXPECT_EQ(searxng_results(c.reply), c.expected) << c.name;
}

TEST(SearxngResults, OnlyTheFirstEightAndAtMost8000Characters) {
  Json results = Json::array();
  for (int i = 0; i < 12; ++i) results.push_back({{"title", std::to_string(i)}});
  auto eight = searxng_results(json::dump(Json{{"results", results}}));
  ASSERT_TRUE(eight);
  EXPECT_EQ(std::count(eight->begin(), eight->end(), '\n'), 7);
  EXPECT_TRUE(eight->ends_with("\"7\" null null"));

  Json long_one = Json::array({{{"title", std::string(9'000, 'a')}}});
  auto cut = searxng_results(json::dump(Json{{"results", long_one}}));
  ASSERT_TRUE(cut);
  EXPECT_EQ(*cut, "\"" + std::string(7'999, 'a') + "…");
}

}  // namespace
}  // namespace tevask::agent::remote
