/*
 * Holds the asset table to two promises: each absolute path the page, stylesheets and scripts name
 * has an entry, and each entry is found by its own path and decodes to its recorded size. Lookup
 * is by exact path and gives null for anything else. decode can fail, so its result is asserted
 * before it is read.
 */
#include "host/assets.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace tevask::assets {
namespace {

TEST(AssetTable, EveryPathThePageNamesIsAKey) {
  const Entry* index = find("/index.html");
  ASSERT_NE(index, nullptr);
  auto html = decode(*index);
  ASSERT_TRUE(html) << html.error();
  std::set<std::string> named;
  std::regex ref(R"re((?:src|href)="(/[^"]*)")re");
  for (std::sregex_iterator it(html->begin(), html->end(), ref), end; it != end; ++it)
    named.insert((*it)[1]);
  // Without these two, a pattern that matched nothing would leave the set empty and the loop below
  // would pass unchecked.
  EXPECT_TRUE(named.contains("/theme-boot.js"));
  EXPECT_TRUE(named.contains("/tevask.svg"));
  for (const auto& path : named) EXPECT_NE(find(path), nullptr) << path;

  // What the stylesheets and scripts name under /assets/ is in the table too.
  std::regex asset(R"re(/assets/[A-Za-z0-9_.\-]+)re");
  for (const auto& entry : all()) {
    if (!entry.path.ends_with(".css") && !entry.path.ends_with(".js")) continue;
    auto text = decode(entry);
    ASSERT_TRUE(text);
    // The iterators point into *text, so text has to outlive this loop.
    for (std::sregex_iterator it(text->begin(), text->end(), asset), end; it != end; ++it)
      EXPECT_NE(find(it->str()), nullptr) << it->str() << " named by " << entry.path;
  }
}

TEST(AssetTable, EveryEntryIsFoundByItsOwnPathAndDecodes) {
  for (const auto& entry : all()) {
    // Comparing addresses also catches two entries with one path: find can return only one of
    // them, so the other fails.
    EXPECT_EQ(find(entry.path), &entry) << entry.path;
    auto raw = decode(entry);
    ASSERT_TRUE(raw) << entry.path;
    EXPECT_EQ(raw->size(), entry.raw_size);
  }
}

// Near misses of a real key: with dot segments resolved, "/../index.html" would become
// "/index.html" and wrongly match.
TEST(AssetTable, PathsOutsideTheTableHaveNoValue) {
  for (const char* path : {"", "/", "index.html", "/index.htm", "/INDEX.HTML", "/index.html/",
                           "/../index.html", "/assets/", "/nope.js"})
    EXPECT_EQ(find(path), nullptr) << path;
}

TEST(AssetTable, ContentTypesByExtension) {
  EXPECT_EQ(content_type("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type("/a/b.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type("/f.woff2"), "font/woff2");
  EXPECT_EQ(content_type("/f.woff"), "font/woff");
  EXPECT_EQ(content_type("/tevask.svg"), "image/svg+xml");
  EXPECT_EQ(content_type("/x.bin"), "application/octet-stream");
}

}  // namespace
}  // namespace tevask::assets
