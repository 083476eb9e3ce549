/*
 * Two sources of search results are turned into lines of text here: the JSON reply of SearXNG, and
 * an HTML results page whose links carry the class result__a. Both take at most the first eight
 * entries and join their lines without a final newline. An empty list of JSON results is a success
 * with empty text, whereas a page with no usable link is a failure.
 */
#include "agent/remote/search_results.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"

namespace tevask::agent::remote {
namespace {

TEST(SearxngResults, OneJsonLinePerResult) {
  struct Case {
    const char* name;
    std::string reply;
    Result<std::string> expected;
  };
  // A line holds title, url and content in that order, however the reply orders them. Each is
  // written as JSON, so a newline inside content stays as \n and cannot break the line. An element
  // that is no object still gives a line, of three nulls.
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
  // Eight lines have seven newlines between them, and none follows the last.
  EXPECT_EQ(std::count(eight->begin(), eight->end(), '\n'), 7);
  EXPECT_TRUE(eight->ends_with("\"7\" null null"));

  Json long_one = Json::array({{{"title", std::string(9'000, 'a')}}});
  auto cut = searxng_results(json::dump(Json{{"results", long_one}}));
  ASSERT_TRUE(cut);
  // The opening quote counts as a character, so 7,999 letters fit before the cut at 8,000.
  EXPECT_EQ(*cut, "\"" + std::string(7'999, 'a') + "…");
}

// Relative links are resolved against this origin.
constexpr std::string_view kOrigin = "https://service.host";

// Neither argument is escaped, so a & in href must be given as &amp; by the caller.
std::string link(std::string_view href, std::string_view text) {
  return "<a class=\"result__a\" href=\"" + std::string(href) + "\">" + std::string(text) + "</a>";
}

TEST(ResultsPageLinks, TargetsFromTheRedirectParameterOrTheResolvedLink) {
  struct Case {
    const char* name;
    std::string page;
    Result<std::string> expected;
  };
  // The uddg value is decoded but not checked as a URL: in no+es+url%FF each + becomes a space,
  // and the byte FF, which is not valid UTF-8, becomes the replacement character. Without uddg the
  // line shows the link's own resolved address.
  const std::vector<Case> cases = {
      {"uddg of a scheme-relative link",
       link("//service.host/r/?uddg=https%3A%2F%2Fdocs.host%2Fguia&amp;k=1", "Guía"),
       "Guía https://docs.host/guia"},
      {"relative link resolved against the main origin", link("/about", "Acerca"),
       "Acerca https://service.host/about"},
      {"the first uddg wins, taken without checks",
       link("/l/?x=1&amp;uddg=no+es+url%FF&amp;uddg=segundo", "a"), "a no es url\xEF\xBF\xBD"},
      {"text neither trimmed nor collapsed", link("https://x.example/", " <b>Dos</b>  partes "),
       " Dos  partes  https://x.example/"},
      {"a link that does not resolve yields nothing",
       link("https://[zz]/", "roto") + link("/b", "b"), "b https://service.host/b"},
      {"no result link", "<p class='result'>nada</p>",
       fail("Sin resultados. Puedes configurar SearXNG en Ajustes.")},
      {"links without href only", "<a class='result__a'>x</a>",
       fail("Sin resultados. Puedes configurar SearXNG en Ajustes.")},
  };
  for (const auto& c : cases) EXPECT_EQ(results_page_links(c.page, kOrigin), c.expected) << c.name;
}

TEST(ResultsPageLinks, OnlyTheFirstEightLinksCountEvenWhenOneYieldsNothing) {
  std::string page = "<!doctype html><body>";
  for (int i = 0; i < 10; ++i)
    page += i == 1 ? "<a class='result__a'>sin href</a>" : link("/" + std::to_string(i), "r");
  auto lines = results_page_links(page, kOrigin);
  ASSERT_TRUE(lines);
  // Links 0 to 7 are the eight considered. Number 1 has no href and gives no line, and link 8 does
  // not take its place, so seven lines remain with six newlines.
  EXPECT_EQ(std::count(lines->begin(), lines->end(), '\n'), 6);
  EXPECT_TRUE(lines->ends_with("r https://service.host/7"));
}

}  // namespace
}  // namespace tevask::agent::remote
