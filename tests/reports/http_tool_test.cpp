// The HTTP tool against a loopback peer that shows exactly what was sent.
#include "reports/http_tool.hpp"

#include <gtest/gtest.h>

#include <condition_variable>

#include "support/json_text.hpp"
#include "support/raw_http_peer.hpp"

namespace tevask::reports {
namespace {

using namespace std::chrono_literals;
using test::RawHttpPeer;

// The request's header lines, without the request line.
std::vector<std::string> header_lines(const std::string& request) {
  std::vector<std::string> lines;
  // Keeps what comes before the blank line, so a body that contains line breaks is not taken for
  // headers.
  auto head = request.substr(0, request.find("\r\n\r\n"));
  std::size_t start = head.find("\r\n");
  // start points at the line break before each header, which leaves the request line out. For "GET
  // / HTTP/1.1\r\nA: 1\r\nB: 2" start is 14 and next is 20, so four characters from 16 give "A:
  // 1". The last line has no break after it: substr then runs to the end and the loop stops.
  while (start != std::string::npos) {
    auto next = head.find("\r\n", start + 2);
    lines.push_back(head.substr(start + 2, next == std::string::npos ? next : next - start - 2));
    start = next;
  }
  return lines;
}

// The bytes are moved into the lambda, which owns them, because the peer calls it after this
// function has returned. Each request gets the same answer, whatever it asks.
RawHttpPeer::Answer reply(std::string bytes) {
  return
      [bytes = std::move(bytes)](int fd, const std::string&) { RawHttpPeer::send_all(fd, bytes); };
}

TEST(HttpTool, MethodsAndHeadersAsGiven) {
  RawHttpPeer peer(
      reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nSet-Cookie: a=1\r\nX-Bin: \xff\r\n"
            "Set-Cookie: b=2\r\n\r\nok"));
  // Blank lines and the carriage return at a line's end are dropped. A line is split at its first
  // colon, so "hora 10:30" stays whole, and the repeated X-Uno is sent twice instead of being
  // merged.
  auto r =
      http_request("GET", peer.url("/ruta?q=1"),
                   "X-Uno: 1\r\n\n   \nX-Dos: hora 10:30\nX-Uno: 3\nX-Vacio:\nUpgrade: h2c", "");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "ok");
  EXPECT_FALSE(r->truncated);
  // Names come back in lower case and sorted, while the two cookies keep their order of arrival. A
  // value that is not valid text is replaced by "[binario]".
  EXPECT_EQ(r->headers, "content-length: 2\nset-cookie: a=1\nset-cookie: b=2\nx-bin: [binario]");
  auto seen = peer.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].starts_with("GET /ruta?q=1 HTTP/1.1\r\n"));
  std::vector<std::string> ours;
  // User-Agent and Content-Type are let through the filter so that an unwanted one would make the
  // comparison fail. Other headers the client adds for itself, such as Host, are ignored.
  for (const auto& line : header_lines(seen[0]))
    if (line.starts_with("X-") || line.starts_with("Upgrade") || line.starts_with("User-Agent") ||
        line.starts_with("Content-Type"))
      ours.push_back(line);
  EXPECT_EQ(ours, (std::vector<std::string>{"X-Uno: 1", "X-Dos: hora 10:30", "X-Uno: 3",
                                            "X-Vacio:", "Upgrade: h2c"}))
      << "in order, an empty value sent empty, no User-Agent";
  EXPECT_TRUE(test::json_text(*r).starts_with(R"({"status":200,"headers":")"));
}

TEST(HttpTool, HeadAndPost) {
  // The peer sends the five body bytes even to HEAD, so the empty body below shows that the tool
  // does not take them as content.
  RawHttpPeer peer(reply("HTTP/1.1 201 Created\r\nContent-Length: 5\r\n\r\nhecho"));
  auto head = http_request("HEAD", peer.url(), "", "");
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(head->body, "");
  auto post = http_request("POST", peer.url(), "", " 42 ");
  ASSERT_TRUE(post) << post.error();
  EXPECT_EQ(post->status, 201);
  auto seen = peer.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[1].starts_with("POST / HTTP/1.1\r\n"));
  EXPECT_TRUE(seen[1].ends_with("\r\n\r\n 42 ")) << "the body's bytes as given";
  auto lines = header_lines(seen[1]);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Content-Type: application/json"), lines.end());
}

TEST(HttpTool, RedirectsAreShownNotFollowed) {
  RawHttpPeer peer(reply("HTTP/1.1 302 Found\r\nLocation: /otra\r\nContent-Length: 0\r\n\r\n"));
  auto r = http_request("GET", peer.url(), "", "");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 302);
  EXPECT_NE(r->headers.find("location: /otra"), std::string::npos);
  // A single request at the peer proves that the redirect was not followed.
  EXPECT_EQ(peer.requests().size(), 1u);
}

TEST(HttpTool, TheReplyIsKeptUpTo512KiB) {
  struct Case {
    std::uint64_t length;
    bool truncated;
  };
  // 100 MB is never read whole: the peer's writes fail once the tool hangs up.
  const Case cases[] = {{524'288, false}, {524'289, true}, {100'000'000, true}};
  for (const auto& c : cases) {
    RawHttpPeer peer([&](int fd, const std::string&) {
      if (!RawHttpPeer::send_all(
              fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(c.length) + "\r\n\r\n"))
        return;
      std::string chunk(65536, 'a');
      // The last piece is shortened to what is left: for 524,289 bytes the loop sends eight full
      // chunks and then a single byte.
      for (std::uint64_t sent = 0; sent < c.length; sent += chunk.size())
        if (!RawHttpPeer::send_all(fd,
                                   std::string_view(chunk).substr(
                                       0, std::min<std::uint64_t>(chunk.size(), c.length - sent))))
          return;
    });
    auto r = http_request("GET", peer.url(), "", "");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->truncated, c.truncated) << c.length;
    EXPECT_EQ(r->body.size(), std::min<std::uint64_t>(c.length, kMaxReplyBody)) << c.length;
  }
}

TEST(HttpTool, FaultyInputIsRefusedBeforeAnythingIsSent) {
  RawHttpPeer peer(reply("HTTP/1.1 204 No Content\r\n\r\n"));
  const std::string url = peer.url();
  struct Case {
    const char* what;
    std::string method, url, headers, body;
    std::string error;  // empty: sent
  };
  const Case cases[] = {
      {"no URL at all", "GET", "esto no es una url", "", "", "URL no válida."},
      {"a port out of range", "GET", "http://127.0.0.1:99999/", "", "", "URL no válida."},
      {"FTP", "GET", "ftp://127.0.0.1/", "", "", "Usa una URL HTTP o HTTPS sin credenciales."},
      {"a file URL", "GET", "file:///etc/passwd", "", "",
       "Usa una URL HTTP o HTTPS sin credenciales."},
      {"a user name", "GET", "http://ana@127.0.0.1/", "", "",
       "Usa una URL HTTP o HTTPS sin credenciales."},
      {"only a password", "GET", "http://:clave@127.0.0.1/", "", "",
       "Usa una URL HTTP o HTTPS sin credenciales."},
      {"16,385 bytes of headers", "GET", url, std::string(16'385, ' '), "",
       "Petición demasiado grande."},
      {"a large body even with GET", "GET", url, "", std::string(1'000'001, ' '),
       "Petición demasiado grande."},
      {"a method in lower case", "get", url, "", "", "Método no admitido."},
      {"PUT", "PUT", url, "", "", "Método no admitido."},
      {"POST without a body", "POST", url, "", "",
       "El cuerpo debe ser JSON válido: parse error at line 1, column 1: syntax error while "
       "parsing value - unexpected end of input; expected '[', '{', or a literal"},
      {"POST nested too deep", "POST", url, "", std::string(129, '[') + std::string(129, ']'),
       "El cuerpo debe ser JSON válido: nesting deeper than 128 levels"},
      {"a line without a colon", "GET", url, "X-A: 1\nsin dos puntos\nHost: x", "",
       "Falta el valor de una cabecera."},
      {"Content-Type in capitals with spaces", "GET", url, "  CONTENT-TYPE  : text/plain", "",
       "La aplicación gestiona las cabeceras de transporte y Content-Type."},
      {"Host", "GET", url, "Host: otro", "",
       "La aplicación gestiona las cabeceras de transporte y Content-Type."},
      {"a carriage return inside a value", "GET", url, "X-A: uno\rX-Inyectada: dos", "",
       "Valor de cabecera HTTP no válido en «X-A»."},
      {"a space inside a name", "GET", url, "Mal Nombre: x", "",
       "Nombre de cabecera HTTP no válido: «Mal Nombre»."},
      {"an empty name", "GET", url, ": x", "", "Nombre de cabecera HTTP no válido: «»."},
      {"16,384 bytes of blank header lines pass", "GET", url, std::string(16'384, ' '), "", ""},
      {"a capitalised scheme", "GET", "HTTP://127.0.0.1:" + url.substr(17), "", "", ""},
      {"a lone number as a POST body", "POST", url, "", "7", ""},
  };
  // Counts the rows that should reach the peer. Comparing it with the peer's total after each row
  // names the exact row that sent something it should not, or failed to send.
  std::size_t sent = 0;
  for (const auto& c : cases) {
    auto r = http_request(c.method, c.url, c.headers, c.body);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.what << ": " << r.error();
      ++sent;
    } else {
      EXPECT_EQ(r, fail(c.error)) << c.what;
    }
    EXPECT_EQ(peer.requests().size(), sent) << c.what;
  }
}

TEST(HttpTool, PeersThatDoNotAnswer) {
  // Accepts and says nothing until the test is over.
  std::mutex mutex;
  // The mutex, this condition and the flag are declared before the peer, so they are destroyed
  // after it and stay valid for as long as its handler may use them.
  std::condition_variable done;
  bool over = false;
  RawHttpPeer silent([&](int, const std::string&) {
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return over; });
  });
  auto r = http_request("GET", silent.url("/secreto"), "", "", 300ms);
  {
    std::lock_guard lock(mutex);
    // The handler is released before the first ASSERT. A failed ASSERT returns from the test at
    // once, which would leave the handler waiting for a flag that nobody sets.
    over = true;
  }
  done.notify_all();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("timed out"), std::string::npos) << r.error();
  EXPECT_EQ(r.error().find("/secreto"), std::string::npos) << "the address is taken out";

  // The peer is a temporary that is destroyed at the end of the statement, so just its address
  // outlives it and the next request finds the port closed.
  std::string closed_url;
  { closed_url = RawHttpPeer(reply("")).url("/x"); }  // nobody listens there any more
  auto refused = http_request("GET", closed_url, "", "");
  ASSERT_FALSE(refused);
  // Without its first letter the word matches both "Connect" and "connect", so the test does not
  // depend on the capital in the message.
  EXPECT_NE(refused.error().find("onnect"), std::string::npos) << refused.error();
}

}  // namespace
}  // namespace tevask::reports
