#include "agent/tools.hpp"

#include <gtest/gtest.h>

#include <set>

#include "agent/tool.hpp"

namespace tevask::agent {
namespace {

TEST(ToolSchema, WritesTypedRequiredPropertiesInOrder) {
  std::vector<ai::AiTool> list;
  tool_schema(list, "vacia", "Sin argumentos.", {});
  constexpr std::string_view args[] = {"pasos", "actual", "linea", "contenido", "argumentos"};
  tool_schema(list, "todas", "Todas.", args);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].parameters.dump(),
            R"({"type":"object","properties":{},"required":[],"additionalProperties":false})");
  EXPECT_EQ(list[1].name, "todas");
  EXPECT_EQ(
      list[1].parameters.dump(),
      R"({"type":"object","properties":{"pasos":{"type":"array","items":{"type":"string"}},)"
      R"("actual":{"type":"integer"},"linea":{"type":"integer"},"contenido":{"type":"string"},)"
      R"("argumentos":{"type":"string"}},"required":["pasos","actual","linea","contenido",)"
      R"("argumentos"],"additionalProperties":false})");
}

// Every record is found by its own name, defines the tool under that name and decides its
// calls; a record missing any of these would turn a call into a failed or unchecked step.
TEST(ToolRecords, EachToolOnceInOfferingOrderWithItsOwnDefinition) {
  std::vector<std::string> names;
  std::set<std::string_view> distinct;
  catalog::ToolCatalog lists{{}, {"build"}, {{"c1", "Copia"}}};
  for (const auto& tool : tool_records()) {
    names.emplace_back(tool.name);
    distinct.insert(tool.name);
    EXPECT_EQ(find_tool(tool.name), &tool);
    ASSERT_NE(tool.arguments, nullptr) << tool.name;
    ASSERT_NE(tool.decide, nullptr) << tool.name;
  }
  EXPECT_EQ(distinct.size(), names.size());
  EXPECT_EQ(names, (std::vector<std::string>{"buscar_archivos_grandes",
                                             "revisar_cambios_git",
                                             "ver_scripts",
                                             "ejecutar_script",
                                             "ejecutar_comando_guardado",
                                             "proponer_comando",
                                             "listar_archivos",
                                             "buscar_carpetas",
                                             "ver_archivo",
                                             "pedir_aclaracion",
                                             "fuera_de_catalogo",
                                             "tarea_terminada",
                                             "planificar",
                                             "responder",
                                             "leer_lineas",
                                             "buscar_texto",
                                             "crear_archivo",
                                             "editar_archivo",
                                             "buscar_web",
                                             "leer_web",
                                             "listar_mcp",
                                             "usar_mcp"}));
  EXPECT_EQ(find_tool("Leer_web"), nullptr);
  EXPECT_EQ(find_tool("borrar_todo"), nullptr);
}

// A tool that waits for approval says so to the model, and only such a tool runs a proposal of
// its own; what reaches outside the machine or changes something says which.
TEST(ToolRecords, ConfirmationAndEffectsMatchWhatTheModelIsTold) {
  const catalog::ToolCatalog lists{{}, {"build"}, {{"c1", "Copia"}}};
  std::set<std::string_view> outside, changes;
  for (const auto& tool : tool_records()) {
    const bool approval = tool.confirmation == Confirmation::Approval;
    EXPECT_EQ(definition(tool, lists).description.ends_with(" Requiere permiso."), approval)
        << tool.name;
    const bool own_proposal =
        approval || tool.confirmation == Confirmation::ApprovalUnlessReadAllowed;
    EXPECT_EQ(tool.run != nullptr, own_proposal) << tool.name;
    if (tool.reaches_outside) outside.insert(tool.name);
    if (tool.changes) changes.insert(tool.name);
  }
  EXPECT_EQ(outside,
            (std::set<std::string_view>{"buscar_web", "leer_web", "listar_mcp", "usar_mcp"}));
  EXPECT_EQ(changes, (std::set<std::string_view>{"crear_archivo", "editar_archivo", "usar_mcp"}));
  const auto* read = find_tool("leer_lineas");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(
      definition(*read, lists).parameters.dump(),
      R"({"type":"object","properties":{"ruta":{"type":"string"},"linea":{"type":"integer"}},)"
      R"("required":["ruta","linea"],"additionalProperties":false})");
}

}  // namespace
}  // namespace tevask::agent
