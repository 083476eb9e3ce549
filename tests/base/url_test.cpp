#include "base/url.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "base/json.hpp"

namespace tevask::url {
namespace {

// The table's expected values were written by Node's URL and URLSearchParams
// (tests/fixtures/url/make_expected.mjs over cases.json): every field the web platform shows must
// come out the same, and an input Node refuses must be refused.
Json node_table() {
  std::ifstream in(std::string(TEVASK_FIXTURES) + "/url/expected.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

std::string port_text(const Url& u) {
  return u.port ? std::to_string(*u.port) : std::string();
}

// Where ICU's UTS #46 and Node disagree, ICU refusing and Node accepting; refusing is the safe
// side for an address check. A label of Arabic-Indic digits alone breaks the first rule of
// RFC 5893 that CheckBidi applies; an "xn--" label that decodes to ASCII only is no valid ACE
// label.
const std::string_view kIcuStricter[] = {"https://\u0661\u0662.example/",
                                         "https://xn--axn--.example/"};

TEST(UrlParser, AgreesWithNodeOnEveryTableInput) {
  auto table = node_table();
  ASSERT_GT(table["urls"].size(), 0u);
  for (const auto& c : table["urls"]) {
    std::string input = c["input"];
    std::optional<Url> base;
    if (!c["base"].is_null()) {
      base = parse(c["base"].get<std::string>());
      ASSERT_TRUE(base) << c["base"];
    }
    auto got = parse(input, base ? &*base : nullptr);
    SCOPED_TRACE("input: " + input + (base ? "  base: " + base->href() : ""));
    const auto& want = c["expected"];
    if (std::ranges::find(kIcuStricter, input) != std::end(kIcuStricter)) {
      EXPECT_FALSE(got);
      continue;
    }
    if (want.is_null()) {
      EXPECT_FALSE(got) << "accepted as " << got->href();
      continue;
    }
    ASSERT_TRUE(got) << "refused, Node gives " << want["href"];
    EXPECT_EQ(got->href(), want["href"]);
    EXPECT_EQ(got->scheme + ":", want["protocol"]);
    EXPECT_EQ(got->username, want["username"]);
    EXPECT_EQ(got->password, want["password"]);
    EXPECT_EQ(got->host, want["hostname"]);
    EXPECT_EQ(port_text(*got), want["port"]);
    EXPECT_EQ(got->pathname(), want["pathname"]);
    EXPECT_EQ(got->search(), want["search"]);
    EXPECT_EQ(got->hash(), want["hash"]);
    // The normal form is a fixed point: parsing it again changes nothing.
    auto again = parse(got->href());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->href(), got->href());
  }
}

TEST(UrlParser, FormEncodingAgreesWithNode) {
  auto table = node_table();
  for (const auto& c : table["forms"]) {
    std::string query = c["query"];
    SCOPED_TRACE("query: " + query);
    // URLSearchParams drops one leading "?"; the parser's callers hand over the query without it.
    std::string_view q = query;
    if (q.starts_with('?')) q.remove_prefix(1);
    auto pairs = parse_form(q);
    ASSERT_EQ(pairs.size(), c["pairs"].size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      EXPECT_EQ(pairs[i].first, c["pairs"][i][0]);
      EXPECT_EQ(pairs[i].second, c["pairs"][i][1]);
    }
    EXPECT_EQ(serialize_form(pairs), c["serialized"]);
  }
}

TEST(UrlParser, HostKindsAndNumbersBehindThem) {
  struct Case {
    const char* input;
    HostKind kind;
    std::uint32_t ipv4;
    std::array<std::uint16_t, 8> ipv6;
  };
  const Case cases[] = {
      {"http://0x7f.1/", HostKind::Ipv4, 0x7F000001, {}},
      {"http://[::ffff:10.0.0.1]/", HostKind::Ipv6, 0, {0, 0, 0, 0, 0, 0xFFFF, 0x0A00, 0x0001}},
      {"http://example.com/", HostKind::Domain, 0, {}},
      {"foo://h/", HostKind::Opaque, 0, {}},
      {"foo:///p", HostKind::Empty, 0, {}},
      {"mailto:x", HostKind::None, 0, {}},
  };
  for (const auto& c : cases) {
    auto u = parse(c.input);
    ASSERT_TRUE(u) << c.input;
    EXPECT_EQ(u->host_kind, c.kind) << c.input;
    if (c.kind == HostKind::Ipv4) {
      EXPECT_EQ(u->ipv4, c.ipv4) << c.input;
    }
    if (c.kind == HostKind::Ipv6) {
      EXPECT_EQ(u->ipv6, c.ipv6) << c.input;
    }
  }
}

// Texts made of the characters the parser's states turn on, in every order a seeded generator
// gives: none may crash it (the sanitizers watch every index), and whatever parses must come back
// unchanged from its own normal form.
TEST(UrlParser, ArbitraryTextsNeverBreakItAndNormalFormsAreStable) {
  const std::string_view pieces[] = {"http:", "https:",   "file:", "foo:", "//", "/",    "\\",
                                     ":",     "@",        "[",     "]",    "::", ".",    "..",
                                     "%2e",   "%",        "?",     "#",    "0x", "1",    "255",
                                     "a",     "\xC3\xA9", " ",     "\t",   "C|", "xn--", "\xFF"};
  std::mt19937 random(20260);
  auto base = parse("https://user@example.com:8443/a/b?q#f");
  ASSERT_TRUE(base);
  const Url* bases[] = {nullptr, &*base};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    for (const Url* against : bases) {
      auto got = parse(text, against);
      if (!got) continue;
      auto again = parse(got->href());
      ASSERT_TRUE(again) << text << " -> " << got->href();
      EXPECT_EQ(again->href(), got->href()) << text;
    }
  }
}

TEST(UrlParser, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  auto u = parse(
      "https://example.com/a\xFF"
      "b");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->pathname(), "/a%EF%BF%BDb");
  // A host that decodes to U+FFFD is no domain.
  EXPECT_FALSE(parse("https://exa%FFmple.com/"));
}

}  // namespace
}  // namespace tevask::url
