/*
 * These tests pin down the small selector grammar, the tree that Document builds from markup, and
 * the plain text that page_text draws from a whole page. Most of them parse a short literal page,
 * select from it and compare the texts found, so the expected lists fix the order as well as the
 * content. Two tests guard the limit on nesting from both sides: deep pages must be held down,
 * while long but shallow ones must come through unchanged.
 */
#include "agent/remote/html.hpp"

#include <gtest/gtest.h>

#include "agent/remote/page_text.hpp"

namespace tevask::agent::remote {
namespace {

using html::Document;
using html::Selector;

// The selector has to be a valid one, since the result of parse is dereferenced without a check.
// The texts come back in the order select gives the elements.
std::vector<std::string> texts(const Document& doc, std::string_view selector) {
  std::vector<std::string> out;
  for (const auto& e : doc.select(*Selector::parse(selector))) out.push_back(e.text());
  return out;
}

TEST(HtmlSelector, ReadsOnlyTheGrammarTheToolsUse) {
  // Blanks around a comma-separated item are accepted, and so is * with or without classes.
  for (std::string_view good :
       {".result__a", "script,style,noscript,svg,nav", " a.x.y , *.z ", "*", "NAV"})
    EXPECT_TRUE(Selector::parse(good)) << good;
  // An empty item is refused wherever it stands, as in "," or "a,", and so is an empty class name,
  // as in "a..b". Combinators, ids and attribute selectors are refused rather than ignored, so a
  // selector never matches more than was written.
  for (std::string_view bad : {"", ",", "a,", ".", "a b", "a>b", "#id", "a[href]", "a..b"})
    EXPECT_FALSE(Selector::parse(bad)) << bad;
  // Type names are lowered while parsing, which is why NAV can match the lower-case names in an
  // HTML tree.
  EXPECT_EQ(Selector::parse("NAV")->items()[0].type, "nav");
}

TEST(HtmlSelector, MatchesTypesAndClassesInDocumentOrder) {
  auto doc = Document::parse(
      "<!doctype html><p class='result__a'>uno</p><A CLASS=' x result__a\tz '>dos</A>"
      "<div class='result__ab'>no</div><span class='Result__a'>mayúsculas no</span>"
      "<b class='result__a'>tres</b>");
  // The doctype keeps class matching case-sensitive, so Result__a stays out; result__ab stays out
  // because a class must match as a whole. The tab and the spaces in the second element's
  // attribute merely separate its classes x, result__a and z.
  EXPECT_EQ(texts(doc, ".result__a"), (std::vector<std::string>{"uno", "dos", "tres"}));
  // An element needs all the classes of an item, in whatever order its attribute lists them.
  EXPECT_EQ(texts(doc, "a.x.z"), (std::vector<std::string>{"dos"}));
  // The order follows the page and not the selector: the p comes first although b is named first.
  EXPECT_EQ(texts(doc, "b,p"), (std::vector<std::string>{"uno", "tres"}));
}

TEST(HtmlSelector, QuirksModeDocumentsMatchClassesWithoutCase) {
  // No doctype: the parser builds the document in quirks mode, as a browser would.
  auto doc = Document::parse("<span class='Result__A'>sí</span>");
  EXPECT_EQ(texts(doc, ".result__a"), (std::vector<std::string>{"sí"}));
}

TEST(HtmlSelector, TemplateContentsAreNeitherSelectedNorText) {
  auto doc = Document::parse(
      "<!doctype html><body>antes<template><a class='result__a'>oculto</a>plantilla</template>"
      "después</body>");
  EXPECT_TRUE(texts(doc, ".result__a").empty());
  // The text on both sides of the template is joined with nothing in between; Document's text adds
  // no separator, unlike page_text.
  EXPECT_EQ(doc.body()->text(), "antesdespués");
}

TEST(HtmlDocument, AttributesAndTextAsTheTreeBuilderMakesThem) {
  // An unclosed element and a misnested one are repaired the way a browser repairs them.
  auto doc =
      Document::parse("<a class=r href='/x?a=1&amp;b=2'>Gu<b>í</b>a<!-- no --></a><p>uno<p>dos");
  auto links = doc.select(*Selector::parse(".r"));
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].attribute("href"), "/x?a=1&b=2");
  // A missing attribute is nullopt, which keeps it distinct from one that is present but empty.
  EXPECT_EQ(links[0].attribute("title"), std::nullopt);
  EXPECT_EQ(links[0].text(), "Guía");
  EXPECT_EQ(texts(doc, "p"), (std::vector<std::string>{"uno", "dos"}));
}

TEST(HtmlDocument, DetachRemovesTheWholeSubtree) {
  auto doc = Document::parse(
      "<!doctype html><body>a<nav>b<p>c</p></nav>d<svg><text>e</text></svg>f"
      "<script>g</script><noscript>h</noscript><style>i</style>j</body>");
  doc.detach(*Selector::parse("script,style,noscript,svg,nav"));
  // b and c go with the nav, e with the svg, and g, h and i with their own elements. What is left
  // is the body's direct text.
  EXPECT_EQ(doc.body()->text(), "adfj");
  EXPECT_TRUE(texts(doc, "p").empty());
}

TEST(HtmlDocument, HostileNestingIsCappedAndKeepsItsText) {
  // Each page would take the parser minutes without the cap; with it, at most 512 elements of
  // class x stay nested and the text is all there.
  struct Case {
    const char* name;
    std::string prefix;
    std::string repeated;
    std::size_t times;
  };
  // After each prefix the parser is back to reading markup, so the repeated elements really nest.
  // In <p a=="x> the value is unquoted and the tag ends at the first >; </scriptx> does not end
  // the script, but the </script> after it does.
  const std::vector<Case> cases = {
      {"plain nesting", "", "<div class=x>", 400'000},
      {"stray end tags", "", "<div class=x></y>", 50'000},
      {"a self-closing HTML element still nests", "", "<div class=x />", 50'000},
      {"formatting elements", "", "<b class=x>", 50'000},
      {"a formatting end tag leaves the block inside open", "", "<b><div class=x></b>", 50'000},
      {"an end tag does not close across a scope boundary", "", "<div class=x><object></div>",
       50'000},
      {"an abruptly closed comment", "<!-->", "<div class=x>", 50'000},
      {"a comment closed by --!>", "<!-- --!>", "<div class=x>", 50'000},
      {"noscript holds markup", "<noscript>", "<div class=x>", 50'000},
      {"style inside a drawing is no raw text", "<svg><style>", "<div class=x>", 50'000},
      {"a quote after a doubled = opens no value", "<p a==\"x>", "<div class=x>", 50'000},
      {"a raw text end tag must end its name", "<script>x</scriptx></script>", "<div class=x>",
       50'000},
  };
  for (const auto& c : cases) {
    std::string page = c.prefix;
    // The largest page is 400,000 times 13 bytes, about 5.2 MB, so the space is taken beforehand.
    page.reserve(c.repeated.size() * c.times + 16);
    for (std::size_t i = 0; i < c.times; ++i) page += c.repeated;
    page += "fondo";
    auto doc = Document::parse(page);
    auto kept = doc.select(*Selector::parse(".x")).size();
    // Some repeats open two elements, such as <div class=x><object>, so those of class x may be
    // only half of what stays open. The lower bound also shows that nesting is kept up to the cap
    // and not flattened altogether.
    EXPECT_GE(kept, 256u) << c.name;
    EXPECT_LE(kept, 512u) << c.name;
    EXPECT_TRUE(doc.body()->text().ends_with("fondo")) << c.name;
  }
  std::string closed;
  for (int i = 0; i < 50'000; ++i) closed += "<div class=x></div>";
  // The cap concerns elements that are open at the same time, not their number: 50,000 closed
  // siblings are all kept.
  EXPECT_EQ(Document::parse(closed).select(*Selector::parse(".x")).size(), 50'000u);
}

TEST(HtmlDocument, TheCapLeavesOrdinaryPagesAlone) {
  // Many self-closing drawing elements, raw text that looks like tags and unclosed paragraphs
  // open nothing that stays open, so a link after them is still where the page put it.
  std::string page = "<!doctype html><body><svg>";
  for (int i = 0; i < 2'000; ++i) page += "<path d='M0 0'/>";
  page += "</svg><script>";
  // Inside a script these are raw text. Counting them as open elements would use up the cap long
  // before the link is reached.
  for (int i = 0; i < 2'000; ++i) page += "<div>";
  page += "</script><!-- <div><div> -->";
  for (int i = 0; i < 2'000; ++i) page += "<p><li><a href='#'>x";
  page += "<div><a class=result__a title='a>b'>enlace</a></div>";
  auto doc = Document::parse(page);
  auto links = doc.select(*Selector::parse(".result__a"));
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].text(), "enlace");
  // A > inside a quoted value does not end the tag.
  EXPECT_EQ(links[0].attribute("title"), "a>b");
}

TEST(PageText, KeepsTheWordsOfTheBody) {
  struct Case {
    const char* name;
    std::string page;
    std::string text;
  };
  // Some literals are split right after a \x escape because C++ takes every hex digit that follows
  // into it: "\x85b" would be read as one escape, so the b starts a new literal.
  const std::vector<Case> cases = {
      {"body only, title and hidden parts left out",
       "<html><head><title>Título</title></head><body><nav>Menú</nav><script>x()</script>"
       "<p>Hola   \nmundo</p></body></html>",
       "Hola mundo"},
      {"every White_Space character is a separator",
       "<p>\t a\xC2\x85"
       "b\xC2\xA0"
       "c\xE1\x9A\x80"
       "d\xE2\x80\x8A"
       "e\xE2\x80\xA8"
       "f\xE2\x80\xAF"
       "g\xE3\x80\x80h\v\f\r </p>",
       "a b c d e f g h"},
      {"zero-width space is not white space",
       "<p>a\xE2\x80\x8B"
       "b</p>",
       "a\xE2\x80\x8B"
       "b"},
      {"empty body", "<html><body></body></html>", ""},
      {"plain text is read as a page", "{\"a\": 1}\n", "{\"a\": 1}"},
      {"entities decoded", "<p>a&nbsp;b &amp; c&lt;</p>", "a b & c<"},
      // What a page lays out apart stays apart: no word made of two.
      {"table cells",
       "<table><tr><th>System</th><td>Joey Hess</td></tr><tr><td>Colin</td></tr>"
       "</table>",
       "System Joey Hess Colin"},
      {"blocks and line breaks",
       "<h1>Uso</h1><p>uno</p><div>dos<br>tres</div><ul><li>a</li>"
       "<li>b</li></ul>",
       "Uso uno dos tres a b"},
      {"inline elements join as written", "<p>pa<b>la</b>bra <a href=#>enlace</a>.</p>",
       "palabra enlace."},
      // Navigation by any other name goes as <nav> does.
      {"navigation role and hidden parts",
       "<div role=navigation>Inicio Ayuda</div><p>texto</p><span aria-hidden=true>⌘</span>"
       "<div aria-hidden=false>visible</div>",
       "texto visible"},
      {"the page's header and footer, not an article's",
       "<header>Portada</header><main><article><header>Título</header><p>cuerpo</p>"
       "<footer>Autor</footer></article></main><footer>Pie de página</footer>",
       "Título cuerpo Autor"},
  };
  for (const auto& c : cases) EXPECT_EQ(page_text(c.page), c.text) << c.name;
}

TEST(PageText, CutsAt12000CharactersNotBytes) {
  std::string exact;
  for (int i = 0; i < 12'000; ++i) exact += "ñ";
  // Each ñ takes two bytes in UTF-8, so this text is 24,000 bytes long and still passes uncut.
  EXPECT_EQ(page_text("<p>" + exact + "</p>"), exact);
  // The 12,001st character is replaced by the ellipsis, which comes on top of the 12,000 kept.
  EXPECT_EQ(page_text("<p>" + exact + "y</p>"), exact + "…");
}

}  // namespace
}  // namespace tevask::agent::remote
