/*
 * Tests the steps of a remote request: judging whether an address is public, choosing one from a
 * lookup, connecting to exactly that address, and reading the reply under a size cap. ReplyReader
 * is fed by hand in the order it needs: the head, then chunks until one returns false, then
 * finish, which gives the text or the error. The later tests run the same reader through
 * read_remote_reply against real servers on loopback, Peer for plain HTTP and TlsPeer for
 * certificates. Loopback is refused as a public address unless an environment variable opens it,
 * so tests that need it open hold that variable for their scope.
 */
#include "agent/remote/request.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

#include "support/scoped_env.hpp"

namespace tevask::agent::remote {
namespace {

using namespace std::chrono_literals;

// Goes through the URL host parser, which wants IPv6 in brackets, so a colon in the text adds
// them. The parsed parts are copied into an otherwise empty Url because from_host takes one. The
// text must be a valid address, since both results are dereferenced.
IpAddress ip(const std::string& text) {
  auto host = url::parse_host(text.find(':') != std::string::npos ? "[" + text + "]" : text);
  EXPECT_TRUE(host) << text;
  url::Url u;
  u.host_kind = host->kind;
  u.ipv4 = host->ipv4;
  u.ipv6 = host->ipv6;
  auto address = IpAddress::from_host(u);
  EXPECT_TRUE(address) << text;
  return *address;
}

// Loopback counts as a public address for the case only.
struct LoopbackPublic {
  test::ScopedEnv env{"TEVASK_TEST_LOOPBACK_PUBLIC", "1"};
};

TEST(PublicAddress, RangesAndTheAddressesHiddenInsideIpv6) {
  struct Case {
    const char* address;
    bool is_public;
  };
  const Case cases[] = {
      // Each edge of every refused IPv4 range, and its neighbours outside.
      {"0.1.2.3", false},
      {"0.0.0.0", false},
      {"1.0.0.0", true},
      {"10.255.255.255", false},
      {"100.63.255.255", true},
      {"100.64.0.0", false},
      {"100.127.255.255", false},
      {"100.128.0.0", true},
      {"127.0.0.1", false},
      {"127.255.255.255", false},
      {"169.254.1.1", false},
      {"169.253.1.1", true},
      {"172.15.0.1", true},
      {"172.16.0.1", false},
      {"172.31.255.255", false},
      {"172.32.0.1", true},
      {"192.168.0.1", false},
      {"192.169.0.1", true},
      {"224.0.0.1", false},
      {"239.255.255.250", false},
      // The special-purpose ranges that reach no public host, and their neighbours.
      {"239.255.255.255", false},
      {"240.0.0.1", false},
      {"255.255.255.255", false},
      {"192.0.0.8", false},
      {"192.0.1.1", true},
      {"191.255.255.255", true},
      {"198.17.255.255", true},
      {"198.18.0.1", false},
      {"198.19.255.255", false},
      {"198.20.0.0", true},
      {"2002:c612:0001::1", false},  // 6to4 carrying 198.18.0.1
      {"203.0.113.7", true},
      // IPv6: only global unicast.
      {"2001:db8::1", true},
      {"2606:4700::1111", true},
      {"::1", false},
      {"::", false},
      {"fe80::1", false},
      {"fd00::1", false},
      {"ff02::1", false},
      {"::ffff:203.0.113.7", false},
      {"::ffff:10.0.0.1", false},
      {"::10.0.0.1", false},
      {"64:ff9b::10.0.0.1", false},
      {"64:ff9b::203.0.113.7", false},
      // 6to4 carries its IPv4 address in the second and third pieces.
      {"2002:cb00:7107::1", true},
      {"2002:0a00:0001::1", false},
      {"2002:7f00:0001::1", false},
      {"2002:c0a8:0101::1", false},
      // Teredo: the server in clear, the client inverted (f5ff:fffe is 10.0.0.1).
      {"2001:0:cb00:7107:0:34ff:8cff:8ef8", true},
      {"2001:0:cb00:7107::f5ff:fffe", false},
      {"2001:0:0a00:0001:0:34ff:8cff:8ef8", false},
      {"2001:0:cb00:7107::80ff:fffe", false},  // 127.0.0.1
      {"2001:1::1", true},                     // beside Teredo, not in it
  };
  for (const auto& c : cases) EXPECT_EQ(is_public_address(ip(c.address)), c.is_public) << c.address;
}

TEST(PublicAddress, TheLoopbackSeamOpensLoopbackAndNothingElse) {
  // Works through the environment, so it has to stay alive for all the checks below.
  LoopbackPublic seam;
  EXPECT_TRUE(is_public_address(ip("127.0.0.1")));
  EXPECT_TRUE(is_public_address(ip("127.8.9.10")));
  EXPECT_TRUE(is_public_address(ip("::1")));
  // Loopback wrapped in a mapped or 6to4 address stays refused, so the seam does not loosen the
  // rules for embedded addresses.
  EXPECT_FALSE(is_public_address(ip("::ffff:127.0.0.1")));
  EXPECT_FALSE(is_public_address(ip("2002:7f00:0001::1")));
  EXPECT_FALSE(is_public_address(ip("10.0.0.1")));
  EXPECT_FALSE(is_public_address(ip("0.0.0.0")));
  EXPECT_FALSE(is_public_address(ip("::")));
}

// Makes a resolver that ignores the name and gives a fixed list. The list is captured by value
// because a lookup can outlive the call that started it.
Resolver answers(std::vector<std::string> list) {
  return [list](const std::string&) -> Result<std::vector<IpAddress>> {
    std::vector<IpAddress> out;
    for (const auto& a : list) out.push_back(ip(a));
    return out;
  };
}

TEST(ResolvePublicAddress, TakesTheFirstPublicAnswerOrNamesNone) {
  auto first = resolve_public_address("x.example", answers({"10.0.0.1", "203.0.113.7", "1.1.1.1"}));
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->ip.text(), "203.0.113.7");
  EXPECT_EQ(first->port, 443);

  auto v6 = resolve_public_address("x.example", answers({"::1", "2001:db8::5"}));
  ASSERT_TRUE(v6) << v6.error();
  EXPECT_EQ(v6->ip.text(), "2001:db8::5");

  // Three ways to end with no candidate: a private answer, no answers, and a public address in
  // mapped form, which is refused for its form.
  for (const auto& none :
       std::vector<std::vector<std::string>>{{"127.0.0.1"}, {}, {"::ffff:8.8.8.8"}}) {
    auto refused = resolve_public_address("x.example", answers(none));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "La dirección no es pública.");
  }

  // The resolver's message must come through unchanged, so that a failed lookup can be told from a
  // name with no public address.
  auto failed =
      resolve_public_address("x.example", [](const std::string&) -> Result<std::vector<IpAddress>> {
        return fail("Name or service not known");
      });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Name or service not known");
}

// The lookup answers only once the call has returned: the limit is the only way out of the call,
// and the late answer must land where nobody waits for it.
TEST(ResolvePublicAddress, ASlowLookupEndsAtTheLimitAndItsLateAnswerIsDropped) {
  // The lookup copies the future and the flag it uses, so it owns what it touches after the call
  // has given up on it.
  auto gate = std::make_shared<std::promise<void>>();
  auto opened = gate->get_future().share();
  auto late = std::make_shared<std::atomic<bool>>(false);
  // The last argument is the time limit. The gate is still closed while this call runs, so it
  // cannot return by way of an answer.
  auto slow = resolve_public_address(
      "x.example",
      [opened, late](const std::string&) -> Result<std::vector<IpAddress>> {
        opened.wait();
        late->store(true);
        return std::vector<IpAddress>{ip("203.0.113.7")};
      },
      100ms);
  // Opened before the assertions, because a failed ASSERT leaves the test at once and the lookup
  // would then wait for a gate nobody opens.
  gate->set_value();
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error(), "Tiempo DNS agotado.");
  // The abandoned lookup finishes on its own without touching this frame.
  while (!late->load()) std::this_thread::sleep_for(10ms);
}

TEST(ResolvePublicAddress, TheSystemResolverKeepsLoopbackOutUnlessTheSeamIsOn) {
  // No resolver is passed, so the system's own lookup runs.
  auto refused = resolve_public_address("localhost");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "La dirección no es pública.");
  LoopbackPublic seam;
  auto local = resolve_public_address("localhost");
  ASSERT_TRUE(local) << local.error();
  // Systems differ in which loopback family they list first, so either one is accepted.
  EXPECT_TRUE(local->ip.text() == "127.0.0.1" || local->ip.text() == "::1") << local->ip.text();
}

TEST(RedirectRefusal, NamesTheDestinationOnlyWhenItIsPlainVisibleText) {
  struct Case {
    long status;
    const char* location;  // nullptr: no header
    const char* refusal;   // nullptr: not refused
  };
  // 299 and 400 sit just outside the refused range, 300 and 399 on its edges. A tab in the
  // destination is kept, but an escape byte or a byte above ASCII hides the whole destination,
  // even where it is valid UTF-8.
  const Case cases[] = {
      {302, "https://elsewhere.example/x",
       "Redirección sin seguir. Destino: https://elsewhere.example/x"},
      {300, "/a\tb", "Redirección sin seguir. Destino: /a\tb"},
      {399, "/x", "Redirección sin seguir. Destino: /x"},
      {302, nullptr, "Redirección sin seguir. Destino: desconocido"},
      {301, "", "Redirección sin seguir. Destino: desconocido"},
      {307, "/caf\xC3\xA9", "Redirección sin seguir. Destino: desconocido"},
      {308, "/a\x1b[31m", "Redirección sin seguir. Destino: desconocido"},
      {200, "/x", nullptr},
      {400, "/x", nullptr},
      {299, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    host::HttpHead head{c.status, {}};
    // A null location leaves the header out, which is a separate case from an empty value. Both
    // must end in the same text.
    if (c.location != nullptr) head.headers.emplace_back("location", c.location);
    auto got = redirect_refusal(head);
    if (c.refusal == nullptr) {
      EXPECT_FALSE(got) << c.status;
    } else {
      ASSERT_TRUE(got) << c.status;
      EXPECT_EQ(*got, c.refusal);
    }
  }
}

host::HttpHead head_of(std::string content_type, long status = 200) {
  return host::HttpHead{status, {{"content-type", std::move(content_type)}}};
}

// The lines before the answer each miss id 2 in their own way: another id, text that is not JSON,
// and the string "2" where an integer is needed. The last line has the right id but comes after
// the answer, so it must never replace it. Line ends are mixed, CRLF and LF, because both have to
// work.
const std::string kStream =
    "event: message\r\n"
    "data: {\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\r\n"
    "\r\n"
    "data: not json\n"
    "data:{\"id\":\"2\"}\n"
    "data: {\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{\"ok\":\"s\xC3\xAD\"}}\n"
    "data: {\"id\":2,\"result\":\"too late\"}\n";
// Only "data:" is taken off the line, so the space after it stays at the front of the answer.
const std::string kAnswer = " {\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{\"ok\":\"s\xC3\xAD\"}}";

TEST(ReplyReader, FindsTheAnswerWhereverTheStreamIsSplit) {
  // Every cut into two pieces, and one byte at a time: a line is only looked at once whole.
  for (std::size_t cut = 0; cut <= kStream.size(); ++cut) {
    // A reader holds the state of one reply, so each cut needs a new one.
    ReplyReader reader(2);
    ASSERT_TRUE(reader.head(head_of("text/event-stream; charset=utf-8")));
    // The second piece is skipped when the first returns false, because a reader that has asked to
    // stop is not fed again. A cut at 0 feeds an empty piece first, which must change nothing.
    // Some cut also falls between the two bytes of the accented letter, so decoding has to wait
    // for the whole line.
    bool more = reader.chunk(std::string_view(kStream).substr(0, cut)) &&
                reader.chunk(std::string_view(kStream).substr(cut));
    // False means only "send no more", for an answer as well as for a refusal. It is finish that
    // tells the two apart.
    EXPECT_FALSE(more) << "the reader asked for more after the answer, cut " << cut;
    auto got = reader.finish(std::nullopt);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, kAnswer) << "cut " << cut;
  }
  ReplyReader bytewise(2);
  ASSERT_TRUE(bytewise.head(head_of("text/event-stream")));
  // Counts the bytes after which the reader still wanted more. The byte that completes the answer
  // returns false and is not counted.
  std::size_t fed = 0;
  while (fed < kStream.size() && bytewise.chunk(std::string_view(kStream).substr(fed, 1))) ++fed;
  EXPECT_LT(fed, kStream.size());  // stopped at the answer, the rest of the stream unread
  EXPECT_EQ(bytewise.finish(std::nullopt).value(), kAnswer);
}

TEST(ReplyReader, WhenNoLineAnswersTheWholeBodyIsTheText) {
  struct Case {
    const char* name;
    std::string content_type;
    std::optional<std::int64_t> id;
    std::string body;
    std::string expected;
  };
  // Lines are searched only when the content type matches in lower case and an id is expected. The
  // case with id 0 guards against reading null as zero. The unfinished last line has no line break
  // to trigger a check, so it can be found only in finish.
  const Case cases[] = {
      {"content type in capitals is no stream", "Text/Event-Stream", 2, kStream, kStream},
      {"no expected id", "text/event-stream", std::nullopt, kStream, kStream},
      {"plain JSON", "application/json", 2, "{\"id\":2}", "{\"id\":2}"},
      {"an unfinished last line still counts", "text/event-stream", 7,
       "data: {\"id\":1}\ndata: {\"id\":7}", " {\"id\":7}"},
      {"a null id is no integer", "text/event-stream", 0, "data: {\"x\":0}\ndata: {\"id\":null}\n",
       "data: {\"x\":0}\ndata: {\"id\":null}\n"},
      {"a negative id matches", "text/event-stream", -3, "data:{\"id\":-3}\n", "{\"id\":-3}"},
      {"\"data:\" alone is too short", "text/event-stream", 1, "data:\n", "data:\n"},
  };
  for (const auto& c : cases) {
    ReplyReader reader(c.id);
    ASSERT_TRUE(reader.head(head_of(c.content_type))) << c.name;
    // The result is not checked, since some cases stop at an answer and others run to the end of
    // the body.
    reader.chunk(c.body);
    auto got = reader.finish(std::nullopt);
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(*got, c.expected) << c.name;
  }
}

TEST(ReplyReader, RefusesOversizeBadTextErrorStatusesAndRedirects) {
  {
    ReplyReader exact;
    ASSERT_TRUE(exact.head(head_of("text/plain")));
    // The cap is inclusive and counts the total over chunks: one byte short of it, then one more,
    // is still accepted.
    EXPECT_TRUE(exact.chunk(std::string(kMaxReply - 1, 'a')));
    EXPECT_TRUE(exact.chunk("b"));
    EXPECT_EQ(exact.finish(std::nullopt).value().size(), kMaxReply);
  }
  {
    ReplyReader over;
    ASSERT_TRUE(over.head(head_of("text/plain")));
    EXPECT_TRUE(over.chunk(std::string(kMaxReply, 'a')));
    // One byte past the cap stops the transfer, and finish gives an error instead of the part
    // already read.
    EXPECT_FALSE(over.chunk("b"));
    EXPECT_EQ(over.finish(std::nullopt).error(), "Respuesta demasiado grande.");
  }
  {
    ReplyReader text;
    ASSERT_TRUE(text.head(head_of("text/plain; charset=latin1")));
    // E9 is an accented letter in Latin-1 but an incomplete sequence in UTF-8. The chunk is
    // accepted because the text is judged only in finish, and the declared charset does not change
    // that.
    EXPECT_TRUE(text.chunk("caf\xE9"));
    EXPECT_EQ(text.finish(std::nullopt).error(), "La respuesta no es texto UTF-8.");
  }
  {
    // The matching line is decoded with replacement; the rest of the body does not matter.
    ReplyReader replaced(1);
    ASSERT_TRUE(replaced.head(head_of("text/event-stream")));
    // The first line is no JSON and is passed over. In the second, the byte FF becomes EF BF BD,
    // the replacement character. The FF after it belongs to no finished line and is never judged.
    EXPECT_FALSE(replaced.chunk("data: \xFF\ndata: {\"id\":1,\"x\":\"\xFF\"}\n\xFF"));
    EXPECT_EQ(replaced.finish(std::nullopt).value(), " {\"id\":1,\"x\":\"\xEF\xBF\xBD\"}");
  }
  {
    // A hostile line nested as deep as the cap allows is only a line that does not answer.
    std::string deep = "data: " + std::string(900'000, '[') + std::string(900'000, ']') + "\n";
    ReplyReader nested(1);
    ASSERT_TRUE(nested.head(head_of("text/event-stream")));
    // The line is 1,800,007 bytes long and its brackets balance, so size alone does not stop it. A
    // parser that called itself once per bracket could run out of stack here.
    EXPECT_TRUE(nested.chunk(deep));
    EXPECT_EQ(nested.finish(std::nullopt).value().size(), deep.size());
  }
  {
    ReplyReader status;
    // An error status ends the exchange at the head, before any body is read, and the message must
    // name the status.
    EXPECT_FALSE(status.head(head_of("text/html", 503)));
    auto got = status.finish(std::nullopt);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().find("503"), std::string::npos) << got.error();
  }
  {
    host::HttpHead moved{301, {{"location", "https://x.example/"}}};
    // The second argument turns the refusal of redirects on.
    ReplyReader web(std::nullopt, true);
    EXPECT_FALSE(web.head(moved));
    EXPECT_EQ(web.finish(std::nullopt).error(),
              "Redirección sin seguir. Destino: https://x.example/");
    // Without the refusal (the MCP exchange) a 3xx body is read like any other.
    ReplyReader mcp(1, false);
    EXPECT_TRUE(mcp.head(moved));
  }
  {
    ReplyReader broken;
    ASSERT_TRUE(broken.head(head_of("text/plain")));
    EXPECT_TRUE(broken.chunk("half"));
    // A transport error wins over the part of the body that did arrive, so half a reply never
    // passes as a whole one.
    auto got = broken.finish(host::HttpError{host::HttpFailure::Other, "Connection reset"});
    EXPECT_EQ(got.error(), "Connection reset");
  }
}

// A peer on loopback, reached the way the tools reach theirs.
class Peer {
 public:
  // Binding comes first so that the port is known before the thread starts. The constructor then
  // waits until the server runs, so a test can send its first request, or tear the peer down,
  // without racing the start.
  Peer() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~Peer() {
    // Cleared before the stop, because the endless handlers look at this flag. Left set, one of
    // them could keep running and the join would wait for it.
    open_ = false;
    server_.stop();
    thread_.join();
  }
  httplib::Server& server() { return server_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  std::atomic<bool>& open() { return open_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  // Atomic because the handlers read it on server threads while the destructor writes it on the
  // test's thread.
  std::atomic<bool> open_{true};
};

// Sets only the URL and leaves the other fields at their defaults. A test that needs another
// method or a body changes them afterwards.
host::HttpRequest get(const std::string& url) {
  host::HttpRequest request;
  request.url = url;
  return request;
}

TEST(RemoteRequest, OverLoopbackTheProfileCapsAndRefusals) {
  Peer peer;
  // Written by the handler on a server thread and read only after the reply has come back.
  std::string agent;
  peer.server().Get("/agent", [&](const httplib::Request& req, httplib::Response& res) {
    agent = req.get_header_value("User-Agent");
    res.set_content("hola", "text/plain");
  });
  peer.server().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "https://elsewhere.example/next");
    // The big body must make no difference, since the redirect is refused from the head alone.
    res.set_content(std::string(5'000'000, 'x'), "text/html");
  });
  peer.server().Get("/exact", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(kMaxReply, 'x'), "text/plain");
  });
  peer.server().Get("/huge", [&peer](const httplib::Request&, httplib::Response& res) {
    // Endless: only the reader's cap ends it.
    res.set_chunked_content_provider("text/plain", [&peer](std::size_t, httplib::DataSink& sink) {
      std::string block(64 * 1024, 'x');
      // Returning false ends the stream, either because the peer is closing or because the client
      // has gone and the write fails.
      return peer.open() && sink.write(block.data(), block.size());
    });
  });
  peer.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("no", "text/plain");
  });

  // One client serves all five requests in turn, so a transfer broken off by a refusal must not
  // spoil the next one.
  auto client = remote_client();
  ASSERT_TRUE(client) << client.error();
  // The last two arguments mean that no id is searched for and that redirects are refused.
  EXPECT_EQ(read_remote_reply(**client, get(peer.base() + "/agent"), std::nullopt, true).value(),
            "hola");
  EXPECT_EQ(agent, "Tevask/0.1");
  EXPECT_EQ(read_remote_reply(**client, get(peer.base() + "/moved"), std::nullopt, true).error(),
            "Redirección sin seguir. Destino: https://elsewhere.example/next");
  EXPECT_EQ(
      read_remote_reply(**client, get(peer.base() + "/exact"), std::nullopt, true).value().size(),
      kMaxReply);
  EXPECT_EQ(read_remote_reply(**client, get(peer.base() + "/huge"), std::nullopt, true).error(),
            "Respuesta demasiado grande.");
  auto missing = read_remote_reply(**client, get(peer.base() + "/missing"), std::nullopt, true);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("404"), std::string::npos) << missing.error();
}

TEST(RemoteRequest, AnEventStreamThatStaysOpenStillAnswers) {
  Peer peer;
  peer.server().Post("/mcp", [&peer](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        "text/event-stream", [&peer, sent = false](std::size_t, httplib::DataSink& sink) mutable {
          // The flag lives in the provider, which is called again and again, so the lines go out
          // once. It stays false if the write fails.
          if (!sent) {
            std::string lines = "data: {\"id\":1}\n\ndata: {\"id\":2,\"result\":[]}\n\n";
            sent = sink.write(lines.data(), lines.size());
          }
          // Never closes on its own: it waits until the peer is torn down.
          std::this_thread::sleep_for(20ms);
          // Ends the handler when the client hangs up after its answer, or at the latest when the
          // peer closes.
          return peer.open() && sink.is_writable();
        });
  });
  auto client = remote_client();
  ASSERT_TRUE(client);
  host::HttpRequest request = get(peer.base() + "/mcp");
  // The reply to look for has id 2, and the stream sends id 1 before it, so stopping at the first
  // data line would give the wrong text.
  request.method = "POST";
  request.body = "{}";
  // Waiting for the stream's end would give the time limit's error instead.
  auto got = read_remote_reply(**client, request, 2, false);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, " {\"id\":2,\"result\":[]}");
}

TEST(RemoteRequest, ThePinnedClientGoesOnlyToItsAddressAndPastAnyProxy) {
  Peer peer;
  peer.server().Get("/page", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("Host"), "text/plain");
  });
  // A proxy that does not exist: a client that used it could not answer.
  test::ScopedEnv proxy("http_proxy", "http://127.0.0.1:9");
  test::ScopedEnv upper_proxy("HTTP_PROXY", "http://127.0.0.1:9");
  // Replaces any inherited list of exempt hosts, which could let a client that does use proxies
  // skip this one and still pass.
  test::ScopedEnv no_proxy("no_proxy", "");
  SocketAddress pinned{ip("127.0.0.1"), static_cast<std::uint16_t>(peer.port())};
  auto client = pinned_client(pinned);
  ASSERT_TRUE(client) << client.error();
  // The name is never looked up: ".invalid" cannot resolve, yet the pinned address answers,
  // and the request still names the host it was meant for.
  auto url = "http://pinned.invalid:" + std::to_string(peer.port()) + "/page";
  auto got = read_remote_reply(**client, get(url), std::nullopt, true);
  ASSERT_TRUE(got) << got.error();
  // The port belongs in the Host header because it is not the default one for http.
  EXPECT_EQ(*got, "pinned.invalid:" + std::to_string(peer.port()));
}

// A loopback HTTPS server whose certificate names "pinned.test" only; it answers "ok".
class TlsPeer {
 public:
  TlsPeer() {
    // A client that hangs up on a certificate it refuses must not kill the test with SIGPIPE
    // when the server writes its reply.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string dir = std::string(TEVASK_FIXTURES) + "/tls/";
    ctx_ = SSL_CTX_new(TLS_server_method());
    // The certificate and its key must be a pair, as the TLS library refuses a key that does not
    // match.
    EXPECT_EQ(SSL_CTX_use_certificate_file(ctx_, (dir + "pinned.crt").c_str(), SSL_FILETYPE_PEM),
              1);
    EXPECT_EQ(SSL_CTX_use_PrivateKey_file(ctx_, (dir + "pinned.key").c_str(), SSL_FILETYPE_PEM), 1);
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which asks the system for a free one. It is read back with getsockname
    // after the bind.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Listening starts before the thread does, so an early connection waits in the queue instead
    // of being refused.
    EXPECT_EQ(::listen(listener_, 8), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~TlsPeer() {
    // Wakes the blocked accept, which then fails and ends the loop.
    ::shutdown(listener_, SHUT_RDWR);
    // The socket and the context are released only after the join, because serve() uses both until
    // it returns.
    thread_.join();
    ::close(listener_);
    SSL_CTX_free(ctx_);
  }
  std::uint16_t port() const { return port_; }

 private:
  // Handles one connection at a time until accept fails, which is how the destructor ends it.
  void serve() {
    while (true) {
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      // A client that rejects the certificate can make the handshake fail. That connection is
      // dropped and the loop goes on, so one refusal does not end the server.
      if (SSL_accept(ssl) == 1) {
        std::string request;
        char buf[1024];
        int n = 0;
        // Reads up to the blank line that ends the headers, which is the whole request for a GET
        // without a body. A closed or failed connection gives zero or less and also ends the loop.
        while (request.find("\r\n\r\n") == std::string::npos &&
               (n = SSL_read(ssl, buf, sizeof buf)) > 0)
          request.append(buf, static_cast<std::size_t>(n));
        // Content-Length has to match the two bytes of "ok". The reply announces the close because
        // each connection serves a single request.
        std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n"
            "Connection: close\r\n\r\nok";
        SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
        SSL_shutdown(ssl);
      }
      SSL_free(ssl);
      ::close(fd);
    }
  }

  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

TEST(RemoteRequest, ThePinnedClientStillChecksTheCertificateAgainstTheName) {
  TlsPeer peer;
  SocketAddress pinned{ip("127.0.0.1"), peer.port()};
  // Only the name changes between the addresses. The port and the pinned address stay the same, so
  // a different result can come only from the certificate check.
  auto at = [&](const char* name) {
    return std::string("https://") + name + ":" + std::to_string(peer.port()) + "/";
  };
  // Held in an optional so that it can be dropped halfway through the test. The server's own
  // certificate serves as the trusted CA file.
  std::optional<test::ScopedEnv> ca(std::in_place, "TEVASK_TEST_CA_FILE",
                                    std::string(TEVASK_FIXTURES) + "/tls/pinned.crt");
  auto trusted = pinned_client(pinned);
  ASSERT_TRUE(trusted);
  auto ok = read_remote_reply(**trusted, get(at("pinned.test")), std::nullopt, true);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(*ok, "ok");
  // Same address, another name: the pin does not excuse a certificate made for someone else.
  auto other = read_remote_reply(**trusted, get(at("other.test")), std::nullopt, true);
  ASSERT_FALSE(other);
  // Looks for the word so that a failed connection, which would also give an error, does not pass
  // for a certificate refusal.
  EXPECT_NE(other.error().find("certificate"), std::string::npos) << other.error();
  ca.reset();
  // A second client is built after the variable is gone, so neither the trust nor an open
  // connection of the first can carry over. The name is right this time, which leaves the missing
  // trust as the only reason to refuse.
  auto plain = pinned_client(pinned);
  ASSERT_TRUE(plain);
  auto untrusted = read_remote_reply(**plain, get(at("pinned.test")), std::nullopt, true);
  ASSERT_FALSE(untrusted);
  EXPECT_NE(untrusted.error().find("certificate"), std::string::npos) << untrusted.error();
}

}  // namespace
}  // namespace tevask::agent::remote
