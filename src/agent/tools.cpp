#include "agent/tools.hpp"

#include <array>
#include <string>

namespace tevask::agent {

namespace {

constexpr std::array<std::string_view, 2> kPlan{"pasos", "actual"};
constexpr std::array<std::string_view, 1> kAnswer{"respuesta"};
constexpr std::array<std::string_view, 2> kReadLines{"ruta", "linea"};
constexpr std::array<std::string_view, 1> kSearchText{"texto"};
constexpr std::array<std::string_view, 2> kCreate{"ruta", "contenido"};
constexpr std::array<std::string_view, 3> kEdit{"ruta", "antes", "despues"};
constexpr std::array<std::string_view, 1> kWebSearch{"consulta"};
constexpr std::array<std::string_view, 1> kWebRead{"url"};
constexpr std::array<std::string_view, 2> kMcpUse{"herramienta", "argumentos"};

constexpr std::array<NativeTool, 10> kTools{{
    {"planificar", kPlan,
     "Crea o actualiza el plan de una tarea compuesta. Envía todos los pasos y el número actual "
     "desde 1.",
     Offered::Always},
    {"responder", kAnswer,
     "Contesta una pregunta informativa sin ejecutar acciones. Nunca declares cambios con esta "
     "herramienta.",
     Offered::Always},
    {"leer_lineas", kReadLines,
     "Lee hasta 160 líneas de un archivo relativo a partir de linea (desde 1).",
     Offered::WithConsultations},
    {"buscar_texto", kSearchText, "Busca texto literal en archivos del proyecto.",
     Offered::WithConsultations},
    {"crear_archivo", kCreate,
     "Crea un archivo de texto nuevo en un directorio existente. Requiere permiso.",
     Offered::WithConsultations},
    {"editar_archivo", kEdit,
     "Sustituye una coincidencia literal única en un archivo de texto. Requiere permiso.",
     Offered::WithConsultations},
    {"buscar_web", kWebSearch, "Busca documentación pública en Internet. Requiere permiso.",
     Offered::WithWeb},
    {"leer_web", kWebRead, "Consulta una página pública HTTPS de documentación. Requiere permiso.",
     Offered::WithWeb},
    {"listar_mcp",
     {},
     "Consulta las herramientas del servidor MCP configurado. Requiere permiso.",
     Offered::WithMcp},
    {"usar_mcp", kMcpUse,
     "Usa una herramienta de la lista MCP. argumentos es un objeto JSON serializado. Requiere "
     "permiso.",
     Offered::WithMcp},
}};

Json property(std::string_view arg) {
  if (arg == "pasos") {
    Json p = Json::object();
    p["type"] = "array";
    p["items"] = Json{{"type", "string"}};
    return p;
  }
  return Json{{"type", arg == "actual" || arg == "linea" ? "integer" : "string"}};
}

}  // namespace

void tool_schema(std::vector<ai::AiTool>& list, std::string_view name, std::string_view description,
                 std::span<const std::string_view> args) {
  Json properties = Json::object();
  Json required = Json::array();
  for (auto arg : args) {
    properties[std::string(arg)] = property(arg);
    required.push_back(arg);
  }
  // The keys in this order: the schema is written as it is built.
  Json parameters = Json::object();
  parameters["type"] = "object";
  parameters["properties"] = std::move(properties);
  parameters["required"] = std::move(required);
  parameters["additionalProperties"] = false;
  list.push_back({std::string(name), std::string(description), std::move(parameters)});
}

std::span<const NativeTool> native_tools() {
  return kTools;
}

}  // namespace tevask::agent
