// The MCP client over HTTP: every tool call is a session of its own (initialize, the initialized
// notification, then the one request), each message one POST to the configured endpoint.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "agent/remote/mcp_messages.hpp"
#include "agent/tool.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "host/http.hpp"

namespace tevask::agent::remote {

// `endpoint` is the configured address, `args` the model's arguments. Gives the request's
// `result` as compact JSON (12,000 characters at most), or the first failure's text.
[[nodiscard]] Result<std::string> mcp_call(mcp::Request request, std::string_view endpoint,
                                           const Json& args, const host::HttpClient& client);

// "listar_mcp" and "usar_mcp", against the configured server.
[[nodiscard]] std::span<const ToolRecord> mcp_tool_records();

}  // namespace tevask::agent::remote
