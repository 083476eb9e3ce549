/*
 * Builds the JSON-RPC messages of an MCP session, serializes them and checks the replies. The
 * builders fix the ids: 1 for initialize, 2 for the request that follows, none for the
 * notification. `accept_reply` compares a reply with the id its caller sent, so a reply to one
 * request is not taken for the other's.
 */
#include "agent/remote/mcp_messages.hpp"

#include <utility>

#include "ai/http.hpp"

namespace tevask::agent::remote::mcp {
namespace {

constexpr std::size_t kRefusedReplyChars = 1'200;

}  // namespace

Message initialize_message() {
  Json params = Json::object();
  params["protocolVersion"] = kProtocolVersion;
  params["capabilities"] = Json::object();
  Json client = Json::object();
  client["name"] = kClientName;
  client["version"] = kClientVersion;
  params["clientInfo"] = std::move(client);
  return {.method = "initialize", .params = std::move(params), .id = 1};
}

Message initialized_notification() {
  return {.method = "notifications/initialized", .params = Json::object(), .id = std::nullopt};
}

Result<Message> request_message(Request request, const Json& args) {
  if (request == Request::List)
    return Message{.method = "tools/list", .params = Json::object(), .id = 2};
  const Json* text =
      args.is_object() && args.contains("argumentos") ? &args["argumentos"] : nullptr;
  // A missing or non-string value becomes empty text and goes through the same parse as any other.
  std::string argumentos = text != nullptr && text->is_string() ? text->get<std::string>() : "";
  auto parsed = json::parse(argumentos, json::Duplicates::KeepLast);
  if (!parsed) return fail("Argumentos MCP inválidos.");
  if (!parsed->is_object()) return fail("Se necesita un objeto JSON.");
  Json params = Json::object();
  // A missing tool name is sent as null rather than refused here.
  params["name"] = args.is_object() && args.contains("herramienta") ? args["herramienta"] : Json();
  params["arguments"] = std::move(*parsed);
  return Message{.method = "tools/call", .params = std::move(params), .id = 2};
}

std::string body(const Message& message) {
  Json out = Json::object();
  out["jsonrpc"] = "2.0";
  out["method"] = message.method;
  out["params"] = message.params;
  // A message without an id is what makes it a notification in JSON-RPC.
  if (message.id) out["id"] = *message.id;
  return json::dump(out);
}

Result<Json> accept_reply(std::string_view text, std::int64_t id) {
  auto parsed = json::parse(text, json::Duplicates::KeepLast);
  if (!parsed) return fail("Respuesta MCP inválida.");
  const Json& reply = *parsed;
  auto accepted = [&] {
    if (!reply.is_object()) return false;
    auto got = reply.find("id");
    if (got == reply.end() || !got->is_number_integer()) return false;
    // Unsigned ids are compared as unsigned, since a cast to signed could turn a huge id into a
    // negative match: 18446744073709551615 would become -1. An id of "2" or 2.0 was already
    // refused above.
    bool same = got->is_number_unsigned()
                    ? id >= 0 && got->get<std::uint64_t>() == static_cast<std::uint64_t>(id)
                    : got->get<std::int64_t>() == id;
    if (!same) return false;
    auto result = reply.find("result");
    if (result == reply.end()) return false;
    if (result->is_object()) {
      // Only a boolean true refuses the reply; a missing or non-boolean flag lets it pass.
      auto flag = result->find("isError");
      if (flag != result->end() && flag->is_boolean() && flag->get<bool>()) return false;
    }
    return true;
  };
  if (!accepted()) return fail(ai::truncate_chars(json::dump(reply), kRefusedReplyChars));
  // `accepted` has made sure the member exists, which indexing a const object requires.
  return reply["result"];
}

}  // namespace tevask::agent::remote::mcp
