// The entry of the agent's remote tools: an approved proposal in, one text for the model out.
#pragma once

#include "activities/task.hpp"
#include "base/result.hpp"

namespace tevask::agent::remote {

// Runs "listar_mcp" and "usar_mcp" against the MCP endpoint of the destination, "buscar_web"
// against the search endpoint and every other name as the page reader of the destination.
// The value is the result text; the error is the error text (a Spanish sentence, or the HTTP
// client's or resolver's own description passed on unchanged). Both go to the model as they are.
// Blocks on the network for up to the limits of its requests, so it runs on a task or blocking
// worker, never on the page's thread. Holds no lock and keeps nothing between calls.
[[nodiscard]] Result<std::string> run_remote_tool(const activities::Proposal& proposal);

}  // namespace tevask::agent::remote
