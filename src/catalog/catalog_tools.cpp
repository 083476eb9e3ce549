#include "catalog/catalog_tools.hpp"

#include <cstdint>
#include <string_view>
#include <utility>

namespace tevask::catalog {
namespace {

struct Arg {
  std::string_view name;
  std::string_view type;
  std::string_view description;
  bool required = true;
};

Json argument(const Arg& arg) {
  Json entry = Json::object();
  entry["type"] = arg.type;
  entry["description"] = arg.description;
  return entry;
}

// Keys in the order type, properties, required, additionalProperties; `with_required` false
// leaves the `required` key out altogether, as the file listing wants.
Json schema(Json properties, const std::vector<std::string_view>& required, bool with_required) {
  Json out = Json::object();
  out["type"] = "object";
  out["properties"] = std::move(properties);
  if (with_required) {
    Json names = Json::array();
    for (auto name : required) names.push_back(name);
    out["required"] = std::move(names);
  }
  out["additionalProperties"] = false;
  return out;
}

Json empty_schema() {
  return schema(Json::object(), {}, false);
}

// A schema of plain arguments: `required` lists those marked so, in their order.
Json args_schema(std::initializer_list<Arg> args, bool with_required = true) {
  Json properties = Json::object();
  std::vector<std::string_view> required;
  for (const auto& arg : args) {
    properties[std::string(arg.name)] = argument(arg);
    if (arg.required) required.push_back(arg.name);
  }
  return schema(std::move(properties), required, with_required);
}

Json one_arg_schema(std::string_view name, Json entry) {
  Json properties = Json::object();
  properties[std::string(name)] = std::move(entry);
  return schema(std::move(properties), {name}, true);
}

void add(std::vector<ai::AiTool>& tools, std::string_view name, std::string description,
         Json parameters) {
  tools.push_back({std::string(name), std::move(description), std::move(parameters)});
}

constexpr std::string_view kSavedCommandsLead =
    "Propone ejecutar uno de los comandos guardados del usuario. Tevask pedirá confirmación "
    "antes de ejecutarlo. Comandos: ";

std::string saved_commands_description(const std::vector<OfferedCommand>& commands) {
  std::string out(kSavedCommandsLead);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (i > 0) out += "; ";
    out += commands[i].id;
    out += " = ";
    out += commands[i].title;
  }
  out += '.';
  return out;
}

}  // namespace

bool consultations_available(settings::AiReadAccess access, std::uint64_t used,
                             std::uint64_t reads) {
  return access != settings::AiReadAccess::Never && used < reads;
}

Json json_string_array(std::span<const std::string> texts) {
  Json out = Json::array();
  for (const auto& text : texts) out.push_back(text);
  return out;
}

std::vector<std::string> tool_names(std::span<const ai::AiTool> tools) {
  std::vector<std::string> out;
  out.reserve(tools.size());
  for (const auto& tool : tools) out.push_back(tool.name);
  return out;
}

ToolCatalog catalog_tools(std::vector<std::string> scripts, std::vector<OfferedCommand> commands,
                          bool read_tools) {
  std::vector<ai::AiTool> tools;

  {
    Json limit = argument({"limite", "integer", "Cuántos archivos mostrar. Por defecto 10."});
    limit["minimum"] = 1;
    limit["maximum"] = 500;
    add(tools, "buscar_archivos_grandes",
        "Busca los archivos que más espacio ocupan en la carpeta activa (incluidas sus "
        "subcarpetas) y los ordena de mayor a menor tamaño.",
        one_arg_schema("limite", std::move(limit)));
  }
  add(tools, "revisar_cambios_git",
      "Muestra el estado de Git de la carpeta activa: cambios preparados, cambios pendientes y "
      "archivos nuevos.",
      empty_schema());
  add(tools, "ver_scripts",
      "Lista los scripts definidos en el package.json del proyecto y el gestor de paquetes "
      "detectado.",
      empty_schema());
  if (!scripts.empty()) {
    Json name = argument({"nombre", "string", "Nombre exacto del script."});
    name["enum"] = json_string_array(scripts);
    add(tools, "ejecutar_script",
        "Propone ejecutar un script existente del package.json. Tevask pedirá confirmación al "
        "usuario antes de ejecutarlo.",
        one_arg_schema("nombre", std::move(name)));
  }
  if (!commands.empty()) {
    std::vector<std::string> ids;
    ids.reserve(commands.size());
    for (const auto& command : commands) ids.push_back(command.id);
    Json id = argument({"id", "string", "Id del comando guardado."});
    id["enum"] = json_string_array(ids);
    add(tools, "ejecutar_comando_guardado", saved_commands_description(commands),
        one_arg_schema("id", std::move(id)));
  }
  add(tools, "proponer_comando",
      "Propone un comando de terminal para ejecutarlo en la carpeta activa. Tevask se lo enseña "
      "al usuario y solo lo ejecuta si lo confirma.",
      args_schema({
          {"titulo", "string", "Título corto en español (máximo 5 palabras)."},
          {"comando", "string", "Comando en una sola línea para la shell del usuario."},
          {"explicacion", "string", "Qué hace el comando, en una frase en español."},
          {"delicado", "boolean",
           "true si borra o sobrescribe algo, fuerza, publica, instala en el sistema o no se "
           "puede deshacer.",
           false},
      }));
  if (read_tools) {
    add(tools, "listar_archivos",
        "Consulta los nombres y tamaños de los archivos de una carpeta (solo lectura). El "
        "resultado llega en la siguiente petición.",
        args_schema(
            {
                {"carpeta", "string",
                 "Subcarpeta relativa a la carpeta activa; vacío para la propia carpeta.", false},
                {"patron", "string", "Filtro opcional con comodines, p. ej. *.mp3.", false},
            },
            false));
    add(tools, "buscar_carpetas",
        "Busca en el equipo carpetas por su nombre (p. ej. un proyecto que el usuario menciona y "
        "no está en la carpeta activa) y devuelve sus rutas completas, marcando las que son "
        "repositorios de Git o proyectos Node. Solo lectura.",
        args_schema(
            {{"nombre", "string",
              "Nombre (o parte del nombre) de la carpeta, tal como lo diría el usuario."}}));
    add(tools, "ver_archivo",
        "Consulta el principio (unas 60 líneas) de un archivo de texto de la carpeta activa "
        "(solo lectura).",
        args_schema({{"ruta", "string", "Ruta relativa a la carpeta activa."}}));
  }
  add(tools, "pedir_aclaracion",
      "Pide una aclaración solo cuando falta algo que no puedes averiguar tú (buscando o con un "
      "comando) o hay varias opciones y debe decidir el usuario.",
      args_schema({{"pregunta", "string", "Pregunta breve en español para el usuario."}}));
  add(tools, "fuera_de_catalogo",
      "Indica que la petición no corresponde a ninguna acción disponible.",
      args_schema({{"motivo", "string", "Explicación breve en español."}}));

  return ToolCatalog{std::move(tools), std::move(scripts), std::move(commands)};
}

}  // namespace tevask::catalog
