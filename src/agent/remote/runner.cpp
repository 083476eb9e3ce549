#include "agent/remote/runner.hpp"

#include <exception>

#include "agent/remote/mcp.hpp"
#include "agent/remote/page.hpp"
#include "agent/remote/request.hpp"
#include "agent/remote/search.hpp"
#include "base/url.hpp"

namespace tevask::agent::remote {
namespace {

Result<std::string> dispatch(const activities::Proposal& proposal) {
  if (proposal.name == "listar_mcp" || proposal.name == "usar_mcp") {
    auto client = remote_client();
    if (!client) return fail(client.error());
    return mcp_call(proposal.name, proposal.destination, proposal.args, **client);
  }
  std::optional<url::Url> destination = url::parse(proposal.destination);
  if (!destination) return fail("URL inválida.");
  if (proposal.name == "buscar_web") return web_search(*destination, proposal.args, search_site());
  return read_web_page(*destination);
}

}  // namespace

Result<std::string> run_remote_tool(const activities::Proposal& proposal) {
  // The model's observation must always come back, even from a fault deep in a library.
  try {
    return dispatch(proposal);
  } catch (const std::exception& e) {
    return fail(std::string("La herramienta remota falló: ") + e.what());
  }
}

}  // namespace tevask::agent::remote
