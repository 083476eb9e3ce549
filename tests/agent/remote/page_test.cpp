/*
 * Tests the web page reader from two sides: through run_remote_tool, as a caller of the tool would
 * reach it, and directly through read_web_page with seams that replace the name lookup and the
 * client. The refusal tests check which stage ends a read, by watching the lookups made, the
 * addresses pinned and the requests the server saw. Tests that fetch a page use World, a TLS
 * server on loopback whose reply is set before the read starts. Which addresses count as public
 * and which CA is trusted come from environment variables, so the lifetime of each ScopedEnv
 * decides the rules in force.
 */
#include "agent/remote/page.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "agent/remote/loopback_server.hpp"
#include "agent/remote/runner.hpp"
#include "support/scoped_env.hpp"

namespace tevask::agent::remote {
namespace {

using test::LoopbackServer;
using test::ScopedEnv;

const std::string kTls = std::string(TEVASK_FIXTURES) + "/tls/";
const IpAddress kLoopback = IpAddress::from_v4(0x7F000001);

// Takes the whole tool path with no seams, so the reader's own lookup and client are used, unlike
// World::read.
Result<std::string> read(const std::string& address) {
  return run_remote_tool({.name = "leer_web", .args = Json(), .destination = address});
}

TEST(PageReader, AddressesRefusedBeforeAnyLookup) {
  struct Case {
    std::string address;
    std::string error;
  };
  // The host 0x7f.1 is a hexadecimal short form of 127.0.0.1. It must get the same message as a
  // plain address, so it may not pass as a domain name.
  const std::vector<Case> cases = {
      {"no es una dirección", "URL inválida."},
      {"", "URL inválida."},
      {"https://203.0.113.7/", "Indica un dominio público HTTPS."},
      {"https://[2001:db8::1]/", "Indica un dominio público HTTPS."},
      {"https://0x7f.1/", "Indica un dominio público HTTPS."},
      {"http://10.0.0.1/", "Indica un dominio público HTTPS."},  // the host is checked first
      {"http://docs.host/", "Solo se admite HTTPS público."},
      {"https://docs.host:8443/", "Solo se admite HTTPS público."},
      {"https://ana@docs.host/", "Solo se admite HTTPS público."},
      {"https://:clave@docs.host/", "Solo se admite HTTPS público."},
      {"ftp://docs.host/", "Solo se admite HTTPS público."},
  };
  int lookups = 0;
  // Counts and then fails, so a lookup made too early shows up twice: in the count and as a
  // different error.
  PageSeams seams{.resolver = [&](const std::string&) -> Result<std::vector<IpAddress>> {
    ++lookups;
    return fail("no debía buscarse");
  }};
  for (const auto& c : cases) {
    EXPECT_EQ(read(c.address), fail(c.error)) << c.address;
    // Text that does not parse gives no Url to pass on, so those cases run through the tool only.
    // The rest must give the same error on both paths.
    if (auto parsed = url::parse(c.address)) {
      EXPECT_EQ(read_web_page(*parsed, seams), fail(c.error)) << c.address;
    }
  }
  EXPECT_EQ(lookups, 0);
}

TEST(PageReader, NamesWithoutAPublicAddressAreRefusedAfterTheLookup) {
  ScopedEnv strict("TEVASK_TEST_LOOPBACK_PUBLIC", std::nullopt);
  EXPECT_EQ(read("https://localhost/"), fail("La dirección no es pública."));
  EXPECT_EQ(read("https://LOCALHOST:443/x"), fail("La dirección no es pública."));

  PageSeams private_only{.resolver = [](const std::string&) -> Result<std::vector<IpAddress>> {
    return std::vector{IpAddress::from_v4(0x0A000001), IpAddress::from_v4(0xC0A80101)};
  }};
  EXPECT_EQ(read_web_page(*url::parse("https://intranet.example/"), private_only),
            fail("La dirección no es pública."));
  // A failed lookup keeps its own message and is not turned into the one about public addresses.
  PageSeams failing{.resolver = [](const std::string&) -> Result<std::vector<IpAddress>> {
    return fail("Nombre desconocido.");
  }};
  EXPECT_EQ(read_web_page(*url::parse("https://nadie.example/"), failing),
            fail("Nombre desconocido."));
}

// A public page served over TLS on loopback for the name docs.test, reached only through the
// address the lookup chose.
struct World {
  // Both variables are declared ahead of the server, so they are set before it starts and outlive
  // it.
  ScopedEnv ca{"TEVASK_TEST_CA_FILE", kTls + "ca.pem"};
  ScopedEnv loopback{"TEVASK_TEST_LOOPBACK_PUBLIC", "1"};
  // The handler reads these fields while it serves a request, so a test sets them before it calls
  // read.
  int status = 200;
  std::string body =
      "<html><head><title>Título</title></head><body><nav>Inicio</nav>"
      "<script>var x = 1;</script><p>Hola   \nmundo</p></body></html>";
  std::string type = "text/html";
  std::string location;
  std::atomic<bool> stall{false};
  std::atomic<bool> stopping{false};
  LoopbackServer https{[this](const httplib::Request&, httplib::Response& res) {
                         // Polls instead of sleeping once for long, so a stalled handler can leave
                         // within about 50 ms of stopping being set.
                         while (stall && !stopping)
                           std::this_thread::sleep_for(std::chrono::milliseconds(50));
                         res.status = status;
                         if (!location.empty()) res.set_header("Location", location);
                         res.set_content(body, type);
                       },
                       LoopbackServer::Tls{kTls + "leaf.pem", kTls + "leaf.key"}};
  std::vector<std::string> looked_up;
  std::vector<IpAddress> answers{IpAddress::from_v4(0x0A000001), kLoopback};
  std::vector<SocketAddress> pinned;
  PageSeams seams{
      .resolver = [this](const std::string& host) -> Result<std::vector<IpAddress>> {
        looked_up.push_back(host);
        return answers;
      },
      // The pin keeps the chosen address; only the port moves to where the server listens.
      .client =
          [this](const SocketAddress& address) {
            // Recorded before the port is changed, so tests see the port the reader chose and not
            // the one the server listens on.
            pinned.push_back(address);
            SocketAddress here = address;
            here.port = static_cast<std::uint16_t>(https.port());
            return pinned_client(here);
          }};
  // Runs before the members are destroyed. A handler still in the stall loop is let go first;
  // otherwise the server's shutdown could wait for it without end.
  ~World() { stopping = true; }
  Result<std::string> read(std::string_view address) {
    return read_web_page(*url::parse(address), seams);
  }
};

TEST(PageReader, ReadsTheBodyTextFromThePinnedPublicAddress) {
  World w;
  // A proxy that answers nothing: the page reader must not use one.
  ScopedEnv proxy("https_proxy", "http://127.0.0.1:9");
  ScopedEnv all_proxy("ALL_PROXY", "http://127.0.0.1:9");
  // Upper case, an explicit default port, a query and a fragment in one address: the lookup and
  // Host get the lower-case name without the port, and the target keeps the query but not the
  // fragment.
  auto text = w.read("https://DOCS.test:443/guia?x=1#parte");
  ASSERT_TRUE(text) << text.error();
  // The title, navigation and script are dropped, and the run of spaces and line break becomes one
  // space.
  EXPECT_EQ(*text, "Hola mundo");
  EXPECT_EQ(w.looked_up, std::vector<std::string>{"docs.test"});
  ASSERT_EQ(w.pinned.size(), 1u);
  EXPECT_EQ(w.pinned[0].ip.text(), "127.0.0.1");  // the private first answer was skipped
  EXPECT_EQ(w.pinned[0].port, 443);
  auto seen = w.https.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/guia?x=1");
  EXPECT_EQ(seen[0].header("Host"), "docs.test");
  EXPECT_EQ(seen[0].header("User-Agent"), "Tevask/0.1");
}

// The resolve seam of test builds reaches the page reader's own lookup: a made-up name pinned
// to the loopback server is read through the pinned path, with no resolver given.
TEST(PageReader, TheResolveSeamPinsAMadeUpNameForTheLookup) {
  World w;
  // Each entry is name:port:address, separated by commas. The entry for another name comes first,
  // so the match must go by name and not by position.
  ScopedEnv pin("TEVASK_TEST_RESOLVE", "otro.test:1:127.0.0.2,pinned.test:" +
                                           std::to_string(w.https.port()) + ":127.0.0.1");
  auto text = read("https://Pinned.test/guia");
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "Hola mundo");
  auto seen = w.https.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("Host"), "pinned.test");

  // The public-address rule still holds for a pinned answer.
  ScopedEnv strict("TEVASK_TEST_LOOPBACK_PUBLIC", std::nullopt);
  EXPECT_EQ(read("https://pinned.test/guia"), fail("La dirección no es pública."));
  // Still the one request from before: the refusal came without reaching the server.
  EXPECT_EQ(w.https.seen().size(), 1u);
}

TEST(PageReader, ThePinKeepsTheCertificateCheckedAgainstTheName) {
  World w;
  // The certificate names docs.test, localhost and pinned.test, not this host.
  auto text = w.read("https://Bücher.test/");
  EXPECT_FALSE(text);
  // The lookup gets the ASCII form of the name, not the letters typed in the address.
  EXPECT_EQ(w.looked_up, std::vector<std::string>{"xn--bcher-kva.test"});
  EXPECT_TRUE(w.https.seen().empty());

  ScopedEnv untrusted("TEVASK_TEST_CA_FILE", std::nullopt);
  EXPECT_FALSE(w.read("https://docs.test/"));
  EXPECT_TRUE(w.https.seen().empty());
}

TEST(PageReader, LoopbackIsRefusedWithoutTheTestSeam) {
  World w;
  ScopedEnv strict("TEVASK_TEST_LOOPBACK_PUBLIC", std::nullopt);
  EXPECT_EQ(w.read("https://docs.test/"), fail("La dirección no es pública."));
  // The refusal comes before a client is even asked for.
  EXPECT_TRUE(w.pinned.empty());
  EXPECT_TRUE(w.https.seen().empty());
}

TEST(PageReader, RepliesAsTheyEndTheRead) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string type;
    std::string location;
    Result<std::string> expected;
  };
  // In the case over the cap, the text before the filler takes 17 bytes, so the cut falls inside
  // the HTML comment. Its end and the last paragraph are never read.
  const std::vector<Case> cases = {
      {"a redirect is not followed", 301, "", "text/html", "https://docs.test/otra",
       fail("Redirección sin seguir. Destino: https://docs.test/otra")},
      {"a redirect to a name with control bytes", 302, "", "text/html", "https://x/\x01",
       fail("Redirección sin seguir. Destino: desconocido")},
      {"Latin-1 is not UTF-8, whatever it declares", 200, "<p>Canci\xF3n</p>",
       "text/html; charset=iso-8859-1", "", fail("La respuesta no es texto UTF-8.")},
      {"a content type that lies is read as HTML", 200, "{\"a\": \"<b>b</b>\"}", "application/json",
       "", "{\"a\": \"b\"}"},
      {"an empty body is an empty text", 200, "<html><body> \n </body></html>", "text/html", "",
       ""},
      // Past the 2,000,000-byte cap the beginning is read, and the text says it was cut.
      {"a page over the cap", 200,
       "<p>inicio</p><!--" + std::string(2'000'000, 'a') + "--><p>final</p>", "text/html", "",
       "inicio … [página cortada: solo se leyó su principio]"},
      {"a character the cap splits is left out", 200,
       [] {
         // Three bytes of tag and 1,000,001 characters of two bytes make 2,000,005. The cap leaves
         // 1,999,997 bytes after the tag, an odd number, so the last character is cut in half.
         std::string page = "<p>";
         for (int i = 0; i < 1'000'001; ++i) page += "ñ";
         return page;
       }(),
       "text/html", "",
       [] {
         std::string text;
         // The text has its own, much smaller limit: 12,000 characters are kept and an ellipsis
         // marks the cut.
         for (int i = 0; i < 12'000; ++i) text += "ñ";
         return text + "…";
       }()},
  };
  for (const auto& c : cases) {
    // A new server for each case keeps the request count separate. For the redirects, a count of
    // one also shows that nothing was followed.
    World w;
    w.status = c.status;
    w.body = c.body;
    w.type = c.type;
    w.location = c.location;
    EXPECT_EQ(w.read("https://docs.test/"), c.expected) << c.name;
    EXPECT_EQ(w.https.seen().size(), 1u) << c.name;
  }
  World w;
  w.status = 404;
  auto missing = w.read("https://docs.test/");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("404"), std::string::npos) << missing.error();
}

TEST(PageReader, AServerThatStallsEndsAtTheTimeLimit) {
  World w;
  w.stall = true;
  auto started = std::chrono::steady_clock::now();
  auto text = w.read("https://docs.test/");
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_FALSE(text);
  // A quick failure for some other reason would break the lower bound, and a missing time limit
  // the upper one.
  EXPECT_GE(took, std::chrono::seconds(19));
  EXPECT_LT(took, std::chrono::seconds(30));
}

}  // namespace
}  // namespace tevask::agent::remote
