/*
 * Joins the web search, page reader and MCP records into one list and runs an approved proposal
 * through the record that bears its name. Two wrappers for the tools' own work turn a thrown
 * std::exception into an error text, and at_address also parses the destination before the work
 * starts.
 */
#include "agent/remote/runner.hpp"

#include <exception>
#include <optional>
#include <vector>

#include "agent/remote/mcp.hpp"
#include "agent/remote/page.hpp"
#include "agent/remote/search.hpp"

namespace tevask::agent::remote {

std::span<const ToolRecord> remote_tool_records() {
  // Built on the first call and kept until the program ends, so the returned span stays valid.
  static const std::vector<ToolRecord> all = [] {
    std::vector<ToolRecord> out{web_search_record(), page_reader_record()};
    auto mcp = mcp_tool_records();
    out.insert(out.end(), mcp.begin(), mcp.end());
    return out;
  }();
  return all;
}

Result<std::string> run_remote_tool(const activities::Proposal& proposal) {
  for (const auto& tool : remote_tool_records())
    if (tool.name == proposal.name) return tool.run(proposal, Approval::Given);
  return fail("La herramienta «" + proposal.name + "» no es remota.");
}

Result<std::string> run_guarded(const std::function<Result<std::string>()>& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    return fail(std::string("La herramienta remota falló: ") + e.what());
  }
}

Result<std::string> at_address(const activities::Proposal& proposal,
                               const std::function<Result<std::string>(const url::Url&)>& work) {
  // Parsing happens inside the guard, so a throw from it also ends as an error text.
  return run_guarded([&]() -> Result<std::string> {
    std::optional<url::Url> destination = url::parse(proposal.destination);
    if (!destination) return fail("URL inválida.");
    return work(*destination);
  });
}

}  // namespace tevask::agent::remote
