/*
 * Builds the proposal of a tool call and later runs it, finding the tool's record by name both
 * times. The destination is settled when the proposal is built; the run passes it on unchanged.
 */
#include "agent/runner.hpp"

#include "agent/tool.hpp"

namespace tevask::agent {

activities::Proposal remote_tool_proposal(std::string_view name, const Json& args,
                                          std::string_view folder,
                                          const settings::Options& options) {
  activities::Proposal p{std::string(name), args, {}};
  const auto* tool = find_tool(name);
  // An unknown name also gets the folder here; run_agent_tool is what refuses it.
  p.destination =
      tool && tool->destination ? tool->destination(args, options) : std::string(folder);
  return p;
}

Result<std::string> run_agent_tool(const activities::Proposal& proposal, Approval approval) {
  const auto* tool = find_tool(proposal.name);
  if (!tool || !tool->run)
    return fail("La herramienta «" + proposal.name + "» no se puede ejecutar.");
  return guarded([&] { return tool->run(proposal, approval); });
}

}  // namespace tevask::agent
