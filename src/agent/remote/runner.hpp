// The entry of the agent's remote tools: their records, and what every one of them shares:
// an approved proposal in, one text for the model out.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "activities/task.hpp"
#include "agent/tool.hpp"
#include "base/result.hpp"
#include "base/url.hpp"

namespace tevask::agent::remote {

// "buscar_web", "leer_web", "listar_mcp" and "usar_mcp", in offering order. They block on the
// network for up to the limits of their requests, so they run on a task or blocking worker,
// never on the page's thread; they hold no lock and keep nothing between calls.
[[nodiscard]] std::span<const ToolRecord> remote_tool_records();

// Runs a remote tool's proposal through its record. The value is the result text; the error is
// the error text (a Spanish sentence, or the HTTP client's or resolver's own description passed
// on unchanged). Both go to the model as they are.
[[nodiscard]] Result<std::string> run_remote_tool(const activities::Proposal& proposal);

// Whatever `work` throws ends as "La herramienta remota falló: …": the model's observation must
// always come back, even from a fault deep in a library.
[[nodiscard]] Result<std::string> run_guarded(const std::function<Result<std::string>()>& work);

// `work` on the proposal's destination as a URL, guarded; "URL inválida." when it is none.
[[nodiscard]] Result<std::string> at_address(
    const activities::Proposal& proposal,
    const std::function<Result<std::string>(const url::Url&)>& work);

}  // namespace tevask::agent::remote
