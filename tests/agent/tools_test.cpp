#include "agent/tools.hpp"

#include <gtest/gtest.h>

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

TEST(NativeTools, TheTenToolsInOfferingOrder) {
  std::vector<ai::AiTool> list;
  std::vector<std::string> names;
  for (const auto& tool : native_tools()) {
    tool_schema(list, tool.name, tool.description, tool.args);
    names.emplace_back(tool.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"planificar", "responder", "leer_lineas",
                                             "buscar_texto", "crear_archivo", "editar_archivo",
                                             "buscar_web", "leer_web", "listar_mcp", "usar_mcp"}));
  EXPECT_EQ(list[2].description,
            "Lee hasta 160 líneas de un archivo relativo a partir de linea (desde 1).");
  EXPECT_EQ(
      list[2].parameters.dump(),
      R"({"type":"object","properties":{"ruta":{"type":"string"},"linea":{"type":"integer"}},)"
      R"("required":["ruta","linea"],"additionalProperties":false})");
  // Exactly the tools that run after the user's approval say so.
  for (std::size_t i = 0; i < list.size(); ++i) {
    bool approval = i >= 4;
    EXPECT_EQ(list[i].description.ends_with(" Requiere permiso."), approval) << list[i].name;
  }
}

}  // namespace
}  // namespace tevask::agent
