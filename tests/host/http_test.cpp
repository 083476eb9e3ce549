/*
 * Tests the HTTP client against a small server running inside the test process on a loopback port.
 * The fixture starts the server on its own thread, waits until it is running, and gives each test
 * a fresh client. Tests then send whole requests or stream them, and check limits, redirects,
 * early stops and the kind of each failure. The last two tests need no server: one classifies
 * addresses, the other connects to a port with no listener.
 */
#include "host/http.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace tevask::host {
namespace {

class HttpTest : public ::testing::Test {
 protected:
  // Routes go in before the server listens, and SetUp returns once it is running, so a test's
  // first request cannot be refused for arriving too early.
  void SetUp() override {
    server.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
      // Sends the agent back in a header so the test can see what the client really sent.
      res.set_header("X-Seen-Agent", req.get_header_value("User-Agent"));
      res.set_content("hola", "text/plain");
    });
    server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 201;
      res.set_content(req.body + "|" + req.get_header_value("X-Key"), "text/plain");
    });
    server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(100000, 'b'), "text/plain");
    });
    server.Get("/moved",
               [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
    server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      res.set_content("late", "text/plain");
    });
    // Binding here, before the thread starts, makes the port known to url() without any race;
    // listen_after_bind then blocks on the thread.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto made = HttpClient::create({.user_agent = "Tevask/0.9.2"});
    ASSERT_TRUE(made);
    client = *made;
  }
  void TearDown() override {
    // Stopping the server makes the listening call return. Without it join would wait for ever,
    // and an unjoined thread would terminate the program when the fixture is destroyed.
    server.stop();
    thread.join();
  }
  std::string url(const char* path) { return "http://127.0.0.1:" + std::to_string(port) + path; }

  httplib::Server server;
  int port = 0;
  std::thread thread;
  std::shared_ptr<HttpClient> client;
};

TEST_F(HttpTest, SendsRequestsAndReadsAnswers) {
  auto hello = client->send({.url = url("/hello")});
  ASSERT_TRUE(hello) << hello.error().message;
  EXPECT_EQ(hello->status, 200);
  EXPECT_EQ(hello->body, "hola");
  // The name is looked up in lower case though the server set it in mixed case: header lookups
  // ignore case.
  EXPECT_EQ(header_value(hello->headers, "x-seen-agent"), "Tevask/0.9.2");
  EXPECT_EQ(header_value(hello->headers, "Content-Type"), "text/plain");

  auto echo = client->send(
      {.method = "POST", .url = url("/echo"), .headers = {{"X-Key", "k"}}, .body = "cuerpo"});
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->status, 201);
  EXPECT_EQ(echo->body, "cuerpo|k");
}

TEST_F(HttpTest, LimitsBodiesRedirectsAndTime) {
  auto big = client->send({.url = url("/big"), .max_body = 1000});
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().kind, HttpFailure::TooLarge);
  // The cap is inclusive: a body of exactly 100000 bytes passes a limit of 100000.
  auto fits = client->send({.url = url("/big"), .max_body = 100000});
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->body.size(), 100000u);

  auto moved = client->send({.url = url("/moved")});
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->status, 302);  // not followed unless asked

  // The handler sleeps 1500 ms, well past the 200 ms allowed.
  auto slow = client->send({.url = url("/slow"), .timeout = std::chrono::milliseconds(200)});
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().kind, HttpFailure::Timeout);
}

// An endless body is stopped at the cap instead of filling memory.
TEST_F(HttpTest, StopsAnEndlessBodyAtTheCap) {
  server.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
    // The provider is called again after each chunk and never marks the end, so the body goes on
    // until the connection drops. At 64 KiB a chunk, sixteen chunks fill the 1 MiB cap exactly and
    // the next byte exceeds it.
    res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
      static const std::string chunk(64 * 1024, 'x');
      return sink.write(chunk.data(), chunk.size());
    });
  });
  // A small cap and a limit of ten minutes: only the cap can end it, however busy the machine.
  auto endless = client->send(
      {.url = url("/endless"), .timeout = std::chrono::minutes(10), .max_body = 1 << 20});
  ASSERT_FALSE(endless);
  EXPECT_EQ(endless.error().kind, HttpFailure::TooLarge);
}

// The streamed form: the head comes first and alone; a callback that says stop ends the
// transfer without an error, and a head refused unread leaves its body unread.
TEST_F(HttpTest, StreamsTheHeadBeforeTheBodyAndStopsWhenAsked) {
  std::vector<std::string> events;
  // Both callbacks write to one list, so it records their relative order as well as their content.
  auto record_head = [&](const HttpHead& head) {
    events.push_back("head " + std::to_string(head.status) + " " +
                     header_value(head.headers, "content-type"));
    return true;
  };
  auto record_chunk = [&](std::string_view data) {
    events.push_back("chunk " + std::to_string(data.size()));
    return true;
  };
  auto whole = client->stream({.url = url("/big")}, record_head, record_chunk);
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_EQ(whole->status, 200);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], "head 200 text/plain");
  std::size_t bytes = 0;
  // Chunk sizes are up to the transport, so only their sum is checked. From "chunk 4096" the text
  // after the sixth character gives 4096. A second head anywhere in the list would fail the prefix
  // check.
  for (std::size_t i = 1; i < events.size(); ++i) {
    ASSERT_TRUE(events[i].starts_with("chunk ")) << events[i];
    bytes += std::stoul(events[i].substr(6));
  }
  EXPECT_EQ(bytes, 100000u);

  // A redirect is handed over as it is, and refusing its head reads nothing more.
  bool body_seen = false;
  // The head callback returns false for a 302, which ends the transfer; the result is still a
  // success and carries the head.
  auto refused = client->stream(
      {.url = url("/moved")}, [](const HttpHead& head) { return head.status != 302; },
      [&](std::string_view) { return body_seen = true; });
  ASSERT_TRUE(refused) << refused.error().message;
  EXPECT_EQ(refused->status, 302);
  EXPECT_EQ(header_value(refused->headers, "location"), "/hello");
  EXPECT_FALSE(body_seen);

  std::size_t taken = 0;
  // Returning false from the first chunk stops the transfer. The bounds show that some of the body
  // arrived, but not all 100000 bytes.
  auto stopped = client->stream(
      {.url = url("/big")}, [](const HttpHead&) { return true; },
      [&](std::string_view data) {
        taken += data.size();
        return false;
      });
  ASSERT_TRUE(stopped) << stopped.error().message;
  EXPECT_GT(taken, 0u);
  EXPECT_LT(taken, 100000u);
}

// A proxy set in the environment is not used for this machine's own addresses.
TEST_F(HttpTest, LoopbackBypassesTheProxy) {
  ::setenv("http_proxy", "http://127.0.0.1:9", 1);
  ::setenv("HTTP_PROXY", "http://127.0.0.1:9", 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  // Both spellings of the variable point at port 9, not at the test server, so getting "hola"
  // means the proxy was skipped. The variables are removed before the assertions, so a failure
  // cannot leave them set for later tests.
  auto hello = client->send({.url = url("/hello")});
  ::unsetenv("http_proxy");
  ::unsetenv("HTTP_PROXY");
  ASSERT_TRUE(hello) << hello.error().message;
  EXPECT_EQ(hello->body, "hola");
}

TEST(Http, LoopbackAddresses) {
  struct Case {
    const char* url;
    bool loopback;
  };
  for (auto c : std::initializer_list<Case>{{"http://127.0.0.1:8080/x", true},
                                            {"http://127.5.6.7/", true},
                                            {"http://LOCALHOST:11434", true},
                                            {"http://[::1]:80/", true},
                                            {"https://127.0.0.1.example.com/", false},
                                            {"https://api.openai.com", false},
                                            {"no es una url", false}})
    EXPECT_EQ(is_loopback_url(c.url), c.loopback) << c.url;
}

TEST(Http, RefusedConnectionIsAConnectFailure) {
  auto client = HttpClient::create({.user_agent = "t"});
  ASSERT_TRUE(client);
  // A port that was free a moment ago and has no listener now.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroing the address leaves the port at 0, which asks the kernel to pick a free one.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // The kernel's choice is read back in network byte order. The socket never listens and is closed
  // before the request, so the connection is refused.
  int port = ntohs(addr.sin_port);
  ::close(fd);
  auto r = (*client)->send({.url = "http://127.0.0.1:" + std::to_string(port) + "/"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpFailure::Connect);
}

}  // namespace
}  // namespace tevask::host
