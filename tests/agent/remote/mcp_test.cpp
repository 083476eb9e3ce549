/*
 * Whole MCP calls are run here against a loopback server, mostly through run_remote_tool. A call
 * is three POSTs in a fixed order: initialize, the initialized notification, then the list or tool
 * request, whose reply becomes the result. The tests alter one reply at a time and check both the
 * result and how many requests arrived, which shows where a call stopped. Server's reply fields
 * are read while a request is being handled, so they must be set before the call is made.
 */
#include "agent/remote/mcp.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "agent/remote/loopback_server.hpp"
#include "agent/remote/runner.hpp"

namespace tevask::agent::remote {
namespace {

using test::LoopbackServer;

// Answers each message by its method, as a small MCP server would.
struct Server {
  std::string session_id = "Sesión-7 abc";  // kept byte for byte, spaces included
  std::string version = "2025-06-18";
  // Sent for whatever method is neither initialize nor the notification, so it answers tools/call
  // as well as tools/list. Its id has to be 2 to be accepted.
  std::string list_reply = R"({"jsonrpc":"2.0","id":2,"result":{"tools":[{"name":"clima"}]}})";
  std::string list_type = "application/json";
  int list_status = 200;
  int notification_status = 202;
  // Declared last because its handler reads the fields above from the server's thread: they exist
  // before the server starts, and on destruction the server is stopped and joined before they go.
  LoopbackServer http{[this](const httplib::Request& req, httplib::Response& res) {
    Json message = Json::parse(req.body);
    std::string method = message["method"];
    if (method == "initialize") {
      // An empty session_id leaves the header out altogether, rather than sending it empty.
      if (!session_id.empty()) res.set_header("Mcp-Session-Id", session_id);
      res.set_content(R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":")" + version +
                          R"(","capabilities":{}}})",
                      "application/json");
    } else if (method == "notifications/initialized") {
      res.status = notification_status;
      res.set_content("este cuerpo no se lee", "text/plain");
    } else {
      res.status = list_status;
      res.set_content(list_reply, list_type);
    }
  }};
  std::string endpoint() const { return http.origin() + "/mcp"; }
};

Result<std::string> list(const std::string& endpoint) {
  return run_remote_tool({.name = "listar_mcp", .args = Json(), .destination = endpoint});
}

// The same call through a client that would wait ten minutes: only the size cap can end a reply
// that is too large, however slowly a busy machine reads it.
Result<std::string> list_patiently(const std::string& endpoint) {
  // The client made here is handed to mcp_call directly, which bypasses run_remote_tool and its
  // time limit.
  auto patient = host::HttpClient::create({.connect_timeout = std::chrono::seconds(600),
                                           .total_timeout = std::chrono::seconds(600),
                                           .user_agent = "Tevask/0.1"});
  if (!patient) return fail(std::move(patient.error()));
  return mcp_call(mcp::Request::List, endpoint, Json(), **patient);
}

TEST(McpCall, ASessionOfThreePostsWithTheServersIdAndVersion) {
  Server server;
  // Differs from the version the client proposes in initialize, so finding it in the later headers
  // proves that the server's choice is used.
  server.version = "2025-03-26";
  auto result = list(server.endpoint());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, R"({"tools":[{"name":"clima"}]})");

  auto seen = server.http.seen();
  ASSERT_EQ(seen.size(), 3u);
  for (const auto& s : seen) {
    EXPECT_EQ(s.method, "POST");
    EXPECT_EQ(s.target, "/mcp");
    EXPECT_EQ(s.header("Accept"), "application/json, text/event-stream");
    EXPECT_EQ(s.header("Content-Type"), "application/json");
    EXPECT_EQ(s.header("User-Agent"), "Tevask/0.1");
  }
  EXPECT_EQ(Json::parse(seen[0].body)["id"], 1);
  // The first request cannot carry a version or a session id, as both come from its reply.
  EXPECT_FALSE(seen[0].has("MCP-Protocol-Version"));
  EXPECT_FALSE(seen[0].has("mcp-session-id"));
  EXPECT_EQ(seen[1].body, R"({"jsonrpc":"2.0","method":"notifications/initialized","params":{}})");
  EXPECT_EQ(seen[2].body, R"({"jsonrpc":"2.0","method":"tools/list","params":{},"id":2})");
  // The notification belongs to the session too, so it carries the same two headers as the request
  // after it.
  for (int i : {1, 2}) {
    EXPECT_EQ(seen[i].header("MCP-Protocol-Version"), "2025-03-26");
    EXPECT_EQ(seen[i].header("mcp-session-id"), "Sesión-7 abc");
  }
}

TEST(McpCall, NoSessionIdWhenTheServerGivesNone) {
  Server server;
  server.session_id.clear();
  ASSERT_TRUE(list(server.endpoint()));
  // The header must be absent, not merely empty, in all three requests.
  for (const auto& s : server.http.seen()) EXPECT_FALSE(s.has("mcp-session-id"));
}

TEST(McpCall, UsesAToolWithItsParsedArguments) {
  Server server;
  server.list_reply =
      R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"sol"}]}})";
  auto result = run_remote_tool(
      {.name = "usar_mcp",
       .args = Json{{"herramienta", "clima"}, {"argumentos", R"({"ciudad":"Lima","dias":2})"}},
       .destination = server.endpoint()});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, R"({"content":[{"type":"text","text":"sol"}]})");
  // Index 2 is the third request, after initialize and the notification. The arguments arrive as a
  // JSON object although the tool was given a text.
  EXPECT_EQ(server.http.seen().at(2).body,
            R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"clima",)"
            R"("arguments":{"ciudad":"Lima","dias":2}},"id":2})");
}

TEST(McpCall, RefusalsBeforeAnythingIsSent) {
  Server server;
  struct Case {
    const char* name;
    std::string tool;
    Json args;
    std::string endpoint;
    std::string error;
  };
  // The endpoint is checked before the arguments: the ftp case has both wrong and reports the
  // address. Plain HTTP is accepted only for the local machine, which is what lets the other tests
  // use the loopback server.
  const std::vector<Case> cases = {
      {"no endpoint", "listar_mcp", Json(), "", "Dirección inválida."},
      {"not a URL", "listar_mcp", Json(), "servidor mcp", "Dirección inválida."},
      {"plain http to another machine", "listar_mcp", Json(), "http://192.168.1.5/mcp",
       "Usa HTTPS o HTTP local sin claves ni parámetros."},
      {"a query in the endpoint", "listar_mcp", Json(), server.endpoint() + "?k=1",
       "Usa HTTPS o HTTP local sin claves ni parámetros."},
      {"a bad endpoint is reported before bad arguments", "usar_mcp", Json{{"argumentos", "[]"}},
       "ftp://x/", "Usa HTTPS o HTTP local sin claves ni parámetros."},
      {"arguments holding an array", "usar_mcp", Json{{"argumentos", "[1]"}}, server.endpoint(),
       "Se necesita un objeto JSON."},
      {"arguments given as an object", "usar_mcp", Json{{"argumentos", Json::object()}},
       server.endpoint(), "Argumentos MCP inválidos."},
  };
  for (const auto& c : cases) {
    auto result = run_remote_tool({.name = c.tool, .args = c.args, .destination = c.endpoint});
    EXPECT_EQ(result, fail(c.error)) << c.name;
  }
  // One server is shared by all the cases, so a single request from any of them would show here.
  // Even wrong arguments stop the call before initialize.
  EXPECT_TRUE(server.http.seen().empty());
}

TEST(McpCall, RepliesThatEndTheCall) {
  struct Case {
    const char* name;
    std::string reply;
    std::string type;
    Result<std::string> expected;
  };
  const std::string error = R"({"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"no"}})";
  const std::string is_error = R"({"jsonrpc":"2.0","id":2,"result":{"isError":true}})";
  // In the event stream case the first data line has no id 2 and is passed over. The second is
  // taken in spite of the extra blank before it and the \r after it, and the third, which also has
  // id 2, is never used. The stream type is matched with its case, so Text/Event-Stream is read as
  // plain JSON and fails on the word data.
  const std::vector<Case> cases = {
      {"a JSON-RPC error", error, "application/json", fail(error)},
      {"isError true", is_error, "application/json", fail(is_error)},
      {"not JSON", "<html>", "application/json", fail("Respuesta MCP inválida.")},
      {"not UTF-8", "{\"id\":2,\"result\":\"\xE9\"}", "application/json",
       fail("La respuesta no es texto UTF-8.")},
      {"a JSON reply whose content type lies is still read", R"({"id":2,"result":[]})", "text/html",
       "[]"},
      {"event stream: a notification, then the answer, the rest dropped",
       "event: message\ndata: {\"method\":\"notifications/progress\"}\n\n"
       "data:  {\"id\":2,\"result\":{\"a\":1}}\r\n\ndata: {\"id\":2,\"result\":\"después\"}\n",
       "text/event-stream; charset=utf-8", R"({"a":1})"},
      {"event stream named in capitals is read whole, and is then no JSON",
       "data: {\"id\":2,\"result\":{}}\n", "Text/Event-Stream", fail("Respuesta MCP inválida.")},
  };
  for (const auto& c : cases) {
    // A new server for each case keeps its fields and its recorded requests apart from the others.
    Server server;
    server.list_reply = c.reply;
    server.list_type = c.type;
    EXPECT_EQ(list(server.endpoint()), c.expected) << c.name;
  }
}

TEST(McpCall, AnInitializeWithoutVersionOrAFailedNotificationStops) {
  {
    // The version is the number 3 and not a text, so it counts as missing. The call ends there,
    // which is why only one request is seen.
    LoopbackServer bare{[](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":3}})",
                      "application/json");
    }};
    EXPECT_EQ(list(bare.origin() + "/"), fail("Falta la versión MCP."));
    EXPECT_EQ(bare.seen().size(), 1u);
  }
  {
    Server server;
    server.notification_status = 500;
    auto result = list(server.endpoint());
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("500"), std::string::npos) << result.error();
    // Initialize and the notification were sent; the list request was not, because the
    // notification's failure ended the call.
    EXPECT_EQ(server.http.seen().size(), 2u);
  }
}

TEST(McpCall, AnOpenEventStreamStillAnswers) {
  // Declared before http, so it outlives the server thread that reads it; atomic because the
  // test's thread writes it.
  std::atomic<bool> done{false};
  LoopbackServer http{[&](const httplib::Request& req, httplib::Response& res) {
    Json message = Json::parse(req.body);
    if (message["method"] == "initialize") {
      res.set_content(R"({"id":1,"result":{"protocolVersion":"2025-06-18"}})", "application/json");
      return;
    }
    // The notification has no id and gets an empty reply, so only the list request opens a stream.
    if (!message.contains("id")) return;
    // The provider runs after this handler has returned, so the flag is held by a shared pointer
    // that the provider keeps alive. It makes the lines go out only once.
    auto sent = std::make_shared<bool>(false);
    res.set_chunked_content_provider(
        "text/event-stream", [&done, sent](size_t, httplib::DataSink& sink) {
          if (!*sent) {
            *sent = true;
            // The line with id 1 comes first and has to be skipped, so the answer is "ok" and not
            // "otra".
            std::string lines =
                "data: {\"id\":1,\"result\":\"otra\"}\ndata: {\"id\":2,\"result\":\"ok\"}\n";
            return sink.write(lines.data(), lines.size());
          }
          // Never ends: only the reader stopping frees this connection.
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          return !done.load();
        });
  }};
  // Waiting for the stream's end would give the time limit's error instead.
  EXPECT_EQ(list(http.origin() + "/mcp"), "\"ok\"");
  // Makes the provider return false the next time it is called, in case it is still running when
  // http is destroyed.
  done = true;
}

TEST(McpCall, ARedirectStatusIsReadLikeAnyReply) {
  Server server;
  server.list_status = 307;
  server.list_reply = R"({"id":2,"result":"sin seguir"})";
  // The 307 neither fails the call nor causes another request: the body is taken as the answer,
  // and the count stays at three.
  EXPECT_EQ(list(server.endpoint()), "\"sin seguir\"");
  EXPECT_EQ(server.http.seen().size(), 3u);
}

TEST(McpCall, AnEndlessStreamWithoutTheAnswerStopsAtTheCap) {
  LoopbackServer http{[](const httplib::Request& req, httplib::Response& res) {
    Json message = Json::parse(req.body);
    if (message["method"] == "initialize") {
      res.set_content(R"({"id":1,"result":{"protocolVersion":"2025-06-18"}})", "application/json");
      return;
    }
    res.set_chunked_content_provider("text/event-stream", [](size_t, httplib::DataSink& sink) {
      // Built once and reused for every write: 2,428 whole lines of 27 bytes, a little over 64
      // KiB. None has id 2, so the reader never finds its answer.
      static const std::string lines = [] {
        std::string s;
        while (s.size() < 64 * 1024) s += "data: {\"id\":1,\"result\":{}}\n";
        return s;
      }();
      // write gives false once the client has gone, and that ends the otherwise endless stream.
      return sink.write(lines.data(), lines.size());
    });
  }};
  EXPECT_EQ(list_patiently(http.origin() + "/mcp"), fail("Respuesta demasiado grande."));
}

TEST(McpCall, ResultsAreCutAt12000Characters) {
  Server server;
  // {"t":"…"} has 8 characters of framing: 11,992 letters make exactly 12,000.
  server.list_reply = R"({"id":2,"result":{"t":")" + std::string(11'992, 'x') + R"("}})";
  auto result = list(server.endpoint());
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, R"({"t":")" + std::string(11'992, 'x') + "\"}");
  server.list_reply = R"({"id":2,"result":{"t":")" + std::string(11'993, 'x') + R"("}})";
  result = list(server.endpoint());
  ASSERT_TRUE(result);
  // One letter more makes 12,001 characters. The six of {"t":", the 11,993 letters and the closing
  // quote fill the 12,000, so only the final brace is lost to the ellipsis.
  EXPECT_EQ(*result, R"({"t":")" + std::string(11'993, 'x') + "\"" + "…");
}

TEST(McpCall, AReplyOverTheCapIsRefused) {
  Server server;
  // Blanks alone are not JSON either, so the size error shows that the limit acts before the reply
  // is parsed.
  server.list_reply = std::string(2'000'001, ' ');
  EXPECT_EQ(list_patiently(server.endpoint()), fail("Respuesta demasiado grande."));
}

}  // namespace
}  // namespace tevask::agent::remote
