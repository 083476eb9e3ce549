#include "agent/runner.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "agent/paths.hpp"
#include "agent/remote/search_site.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace tevask::agent {
namespace {

namespace fs = std::filesystem;

TEST(RemoteToolProposal, NamesWhatTheCallWillTouch) {
  settings::Options none;
  settings::Options set;
  set.search_url = "https://buscador.example/search";
  set.mcp_url = "http://localhost:8080/mcp";
  const std::string results_page = remote::search_site().results_page;
  ASSERT_TRUE(results_page.ends_with("/html/"));
  struct Case {
    const char* name;
    const char* tool;
    Json args;
    const settings::Options& options;
    std::string destination;
  };
  const Case cases[] = {
      {"a page's address",
       "leer_web",
       {{"url", "https://docs.example/x"}},
       none,
       "https://docs.example/x"},
      {"an address that is no text", "leer_web", {{"url", 42}}, none, ""},
      {"no arguments", "leer_web", Json(), none, ""},
      {"the default results page", "buscar_web", {{"consulta", "x"}}, none, results_page},
      {"the configured search",
       "buscar_web",
       {{"consulta", "x"}},
       set,
       "https://buscador.example/search"},
      {"the MCP server", "listar_mcp", Json::object(), set, "http://localhost:8080/mcp"},
      {"the MCP server for a call",
       "usar_mcp",
       {{"herramienta", "t"}},
       set,
       "http://localhost:8080/mcp"},
      {"no MCP server", "usar_mcp", Json::object(), none, ""},
      {"a file tool", "crear_archivo", {{"ruta", "a.txt"}}, set, "/home/ana/proyecto"},
      {"names compare exactly",
       "Leer_web",
       {{"url", "https://docs.example/x"}},
       none,
       "/home/ana/proyecto"},
  };
  for (const auto& c : cases) {
    auto p = remote_tool_proposal(c.tool, c.args, "/home/ana/proyecto", c.options);
    EXPECT_EQ(p.destination, c.destination) << c.name;
    EXPECT_EQ(p.name, c.tool) << c.name;
    EXPECT_EQ(p.args, c.args) << c.name;
  }
}

// The proposal the user approves is what runs: the file tools work in its destination.
TEST(RunAgentTool, RunsFileToolsInTheDestinationFolder) {
  test::TempDir tmp;
  std::ofstream(tmp.path() / "notas.txt") << "uno\ndos\n";
  auto read = remote_tool_proposal("leer_lineas", {{"ruta", "notas.txt"}, {"linea", 2}},
                                   tmp.path().string(), {});
  EXPECT_EQ(run_agent_tool(read), std::string("dos"));
  auto create = remote_tool_proposal(
      "crear_archivo", {{"ruta", "nuevo.txt"}, {"contenido", "hola"}}, tmp.path().string(), {});
  EXPECT_EQ(run_agent_tool(create), std::string("Escritura verificada en nuevo.txt (4 bytes)."));
  EXPECT_EQ(test::slurp(tmp.path() / "nuevo.txt"), "hola");
}

TEST(RunAgentTool, SendsEveryOtherToolToTheRemoteRunner) {
  auto p = remote_tool_proposal("leer_web", {{"url", "no es una dirección"}}, "/tmp", {});
  EXPECT_EQ(run_agent_tool(p), fail(std::string("URL inválida.")));
}

// Whatever breaks inside a tool's worker comes back as the step's error text.
TEST(RunAgentTool, AWorkerThatFailsAbnormallyGivesAnErrorText) {
  test::TempDir tmp;
  set_moment_hook([](Moment) { throw std::runtime_error("disco desconectado"); });
  auto r = run_agent_tool(
      remote_tool_proposal("leer_lineas", {{"ruta", "a.txt"}}, tmp.path().string(), {}));
  set_moment_hook(nullptr);
  EXPECT_EQ(r, fail(std::string("La herramienta terminó de forma anormal: disco desconectado.")));
}

}  // namespace
}  // namespace tevask::agent
