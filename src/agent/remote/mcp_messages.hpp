// The JSON-RPC messages of one MCP tool call and the rule that accepts a reply to them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace tevask::agent::remote::mcp {

inline constexpr std::string_view kProtocolVersion = "2025-06-18";
inline constexpr std::string_view kClientName = "Tevask";
inline constexpr std::string_view kClientVersion = "0.9.2";

struct Message {
  std::string method;
  Json params;
  std::optional<std::int64_t> id;  // none for a notification
};

[[nodiscard]] Message initialize_message();
[[nodiscard]] Message initialized_notification();
// What a call asks of the server: its list of tools, or a call of one of them.
enum class Request : std::uint8_t { List, Call };

// The request the call was made for: "tools/list" for a list, "tools/call" with the tool's name
// and its parsed arguments for a call. Fails with "Argumentos MCP inválidos." when `argumentos`
// is no JSON text, "Se necesita un objeto JSON." when it holds no object.
[[nodiscard]] Result<Message> request_message(Request request, const Json& args);

// Compact, members in the order jsonrpc, method, params, id.
[[nodiscard]] std::string body(const Message& message);

// The `result` of a reply to the request with that id. Fails with "Respuesta MCP inválida."
// for a text that is no JSON, and with the reply itself as compact JSON (1,200 characters at
// most) when it is no object, carries another id, has no result or reports an error in it.
[[nodiscard]] Result<Json> accept_reply(std::string_view text, std::int64_t id);

}  // namespace tevask::agent::remote::mcp
