/*
 * The message builders and accept_reply are checked here as pure functions, without a network.
 * Outgoing messages are compared as exact text, so member order and ids are part of what is fixed.
 * Replies and tool arguments go through tables in which success and failure are both brought to a
 * Result of text, so one comparison covers either outcome.
 */
#include "agent/remote/mcp_messages.hpp"

#include <gtest/gtest.h>

namespace tevask::agent::remote::mcp {
namespace {

TEST(McpMessages, BodiesInTheirFixedMemberOrder) {
  EXPECT_EQ(body(initialize_message()),
            R"({"jsonrpc":"2.0","method":"initialize","params":{"protocolVersion":"2025-06-18",)"
            R"("capabilities":{},"clientInfo":{"name":"Tevask","version":"0.9.2"}},"id":1})");
  EXPECT_EQ(body(initialized_notification()),
            R"({"jsonrpc":"2.0","method":"notifications/initialized","params":{}})");
  // A list request carries an empty params object even when the arguments are null. Its id is 2,
  // because 1 is taken by initialize.
  EXPECT_EQ(body(*request_message(Request::List, Json())),
            R"({"jsonrpc":"2.0","method":"tools/list","params":{},"id":2})");
  // argumentos is a text that holds JSON. It is parsed and written again, so the outer blanks
  // vanish, while z stays ahead of a as the caller wrote them.
  auto call = request_message(Request::Call, Json{{"herramienta", "clima"},
                                                  {"argumentos", R"( {"z":1,"a":{"b":[true]}} )"}});
  ASSERT_TRUE(call);
  EXPECT_EQ(body(*call), R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"clima",)"
                         R"("arguments":{"z":1,"a":{"b":[true]}}},"id":2})");
}

TEST(McpMessages, ToolCallArguments) {
  struct Case {
    const char* name;
    Json args;
    Result<std::string> params;
  };
  // Two errors are kept apart: a text that parses but holds no object, such as [1] or 3, asks for
  // an object, while a value that is no text, or does not parse, is invalid. The tool name is
  // passed on unchecked, and a missing one becomes null.
  const std::vector<Case> cases = {
      {"tool name taken over as any value", Json{{"herramienta", 7}, {"argumentos", "{}"}},
       R"({"name":7,"arguments":{}})"},
      {"tool name missing is null", Json{{"argumentos", "{}"}}, R"({"name":null,"arguments":{}})"},
      {"an array", Json{{"herramienta", "t"}, {"argumentos", "[1]"}},
       fail("Se necesita un objeto JSON.")},
      {"a number text", Json{{"argumentos", "3"}}, fail("Se necesita un objeto JSON.")},
      {"empty text", Json{{"herramienta", "t"}, {"argumentos", ""}},
       fail("Argumentos MCP inválidos.")},
      {"an object instead of a text", Json{{"herramienta", "t"}, {"argumentos", Json::object()}},
       fail("Argumentos MCP inválidos.")},
      {"missing", Json{{"herramienta", "t"}}, fail("Argumentos MCP inválidos.")},
      {"arguments not an object at all", Json(nullptr), fail("Argumentos MCP inválidos.")},
      {"broken JSON", Json{{"argumentos", "{\"a\":"}}, fail("Argumentos MCP inválidos.")},
  };
  for (const auto& c : cases) {
    auto message = request_message(Request::Call, c.args);
    // Only params is compared, since the method and id around it are covered by the test above.
    Result<std::string> params =
        message ? Result<std::string>(json::dump(message->params)) : fail(message.error());
    EXPECT_EQ(params, c.params) << c.name;
  }
}

TEST(McpMessages, AcceptsOnlyAResultForTheSameIntegerId) {
  struct Case {
    const char* name;
    std::string reply;
    Result<std::string> result;
  };
  const std::string error_reply =
      R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"x"}})";
  // A refused reply comes back as the error itself, in compact form, so the caller sees what the
  // server said. The id must be the integer 2; 2.0 and "2" are both refused. isError refuses a
  // result only when it is the boolean true, so the text "true" passes.
  const std::vector<Case> cases = {
      {"a result", R"({"jsonrpc":"2.0","id":2,"result":{"tools":[]}})", R"({"tools":[]})"},
      {"a result of any value", R"({"id":2,"result":null})", "null"},
      {"isError false", R"({"id":2,"result":{"isError":false}})", R"({"isError":false})"},
      {"isError as a text", R"({"id":2,"result":{"isError":"true"}})", R"({"isError":"true"})"},
      {"isError true", R"({"id":2,"result":{"isError":true,"content":[]}})",
       fail(R"({"id":2,"result":{"isError":true,"content":[]}})")},
      {"a JSON-RPC error", error_reply, fail(error_reply)},
      {"id written 2.0", R"({"id":2.0,"result":{}})", fail(R"({"id":2.0,"result":{}})")},
      {"id as a text", R"({"id":"2","result":{}})", fail(R"({"id":"2","result":{}})")},
      {"another id", R"({"id":1,"result":{}})", fail(R"({"id":1,"result":{}})")},
      {"no id", R"({"result":{}})", fail(R"({"result":{}})")},
      {"no object", R"([{"id":2,"result":{}}])", fail(R"([{"id":2,"result":{}}])")},
      {"compact form of the refused reply", "{ \"id\" : 5 ,\n \"x\" : [ 1 ] }",
       fail(R"({"id":5,"x":[1]})")},
      {"not JSON", "data: {}", fail("Respuesta MCP inválida.")},
  };
  for (const auto& c : cases) {
    auto got = accept_reply(c.reply, 2);
    // The result is dumped to text, which lets a null result be told from a failure.
    Result<std::string> text = got ? Result<std::string>(json::dump(*got)) : fail(got.error());
    EXPECT_EQ(text, c.result) << c.name;
  }
}

TEST(McpMessages, ARefusedReplyIsCutTo1200Characters) {
  std::string reply = R"({"id":3,"pad":")" + std::string(2'000, 'p') + "\"}";
  auto got = accept_reply(reply, 2);
  ASSERT_FALSE(got);
  // The id 3 is not the awaited 2, so the reply is refused. It is already compact and pure ASCII,
  // so the first 1,200 bytes of its 2,017 are also its first 1,200 characters.
  EXPECT_EQ(got.error(), reply.substr(0, 1'200) + "…");
}

}  // namespace
}  // namespace tevask::agent::remote::mcp
