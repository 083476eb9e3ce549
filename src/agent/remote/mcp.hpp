// The MCP client over HTTP: every tool call is a session of its own (initialize, the initialized
// notification, then the one request), each message one POST to the configured endpoint.
#pragma once

#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "host/http.hpp"

namespace tevask::agent::remote {

// `tool` is "listar_mcp" or "usar_mcp", `endpoint` the configured address, `args` the model's
// arguments. Gives the request's `result` as compact JSON (12,000 characters at most), or the
// first failure's text.
[[nodiscard]] Result<std::string> mcp_call(std::string_view tool, std::string_view endpoint,
                                           const Json& args, const host::HttpClient& client);

}  // namespace tevask::agent::remote
