#include "agent/runner.hpp"

#include <exception>

#include "agent/file_tools.hpp"
#include "agent/remote/runner.hpp"
#include "agent/remote/search_site.hpp"
#include "base/runtime.hpp"

namespace tevask::agent {

namespace {

std::string abnormal(std::string_view what) {
  return "La herramienta terminó de forma anormal: " + std::string(what) + ".";
}

// Whatever a tool throws ends as its error text: nothing may cross into the agent step.
template <class F>
Result<std::string> guarded(F&& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    return fail(abnormal(e.what()));
  } catch (...) {
    return fail(abnormal("error desconocido"));
  }
}

}  // namespace

activities::Proposal remote_tool_proposal(std::string_view name, const Json& args,
                                          std::string_view folder,
                                          const settings::Options& options) {
  activities::Proposal p{std::string(name), args, {}};
  if (name == "leer_web") {
    if (args.is_object())
      if (auto it = args.find("url"); it != args.end() && it->is_string())
        p.destination = it->get<std::string>();
  } else if (name == "buscar_web") {
    p.destination =
        options.search_url.empty() ? remote::search_site().results_page : options.search_url;
  } else if (name == "listar_mcp" || name == "usar_mcp") {
    p.destination = options.mcp_url;
  } else {
    p.destination = std::string(folder);
  }
  return p;
}

Result<std::string> run_agent_tool(const activities::Proposal& proposal, Approval approval) {
  if (is_file_tool(proposal.name)) {
    return guarded([&] {
      return runtime::blocking([&] {
        return guarded([&] {
          return run_file_tool(proposal.name, proposal.destination, proposal.args, approval);
        });
      });
    });
  }
  return guarded([&] { return remote::run_remote_tool(proposal); });
}

}  // namespace tevask::agent
