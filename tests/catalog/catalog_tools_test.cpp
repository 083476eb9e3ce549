/*
 * Pins down what catalog_tools offers to the model for a given set of scripts, saved commands and
 * read permission. One test fixes the complete text of the full catalogue; others vary the inputs
 * and look at the tool names, the enum lists and the description of the saved-command tool. The
 * full catalogue is then fed tool by tool to engine::validate_tool_call, which ties the schemas to
 * the code that judges the answers. The last test covers the rule that decides whether
 * consultations are available.
 */
#include "catalog/catalog_tools.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.hpp"
#include "engine/agent/validation.hpp"

namespace tevask::catalog {
namespace {

// Builds each object in the order name, description, parameters, which is the order of the golden
// text. The catalogue's own lists of scripts and commands are left out here and have a separate
// test.
Json as_json(const ToolCatalog& catalog) {
  Json out = Json::array();
  for (const auto& tool : catalog.tools)
    out.push_back(Json{
        {"name", tool.name}, {"description", tool.description}, {"parameters", tool.parameters}});
  return out;
}

// Every tool with every text, argument and key order, as the model receives them.
TEST(CatalogTools, EverythingOfferedIsTheWholeCatalogueByteForByte) {
  // Two scripts and two commands show how entries are joined: the enums become ["build","test"]
  // and ["c1","c2"], and the description ends in "c1 = Desplegar; c2 = Copia."
  auto catalog = catalog_tools({"build", "test"}, {{"c1", "Desplegar"}, {"c2", "Copia"}}, true);
  // The adjacent raw literals form one string without line breaks, one tool to a literal, with the
  // commas between tools at the literal ends. A change to any wording, limit or required list in
  // the catalogue has to be repeated here.
  const std::string golden =
      R"([{"name":"buscar_archivos_grandes","description":"Busca los archivos que más espacio ocupan en la carpeta activa (incluidas sus subcarpetas) y los ordena de mayor a menor tamaño.","parameters":{"type":"object","properties":{"limite":{"type":"integer","description":"Cuántos archivos mostrar. Por defecto 10.","minimum":1,"maximum":500}},"required":["limite"],"additionalProperties":false}},)"
      R"({"name":"revisar_cambios_git","description":"Muestra el estado de Git de la carpeta activa: cambios preparados, cambios pendientes y archivos nuevos.","parameters":{"type":"object","properties":{},"additionalProperties":false}},)"
      R"({"name":"ver_scripts","description":"Lista los scripts definidos en el package.json del proyecto y el gestor de paquetes detectado.","parameters":{"type":"object","properties":{},"additionalProperties":false}},)"
      R"({"name":"ejecutar_script","description":"Propone ejecutar un script existente del package.json. Tevask pedirá confirmación al usuario antes de ejecutarlo.","parameters":{"type":"object","properties":{"nombre":{"type":"string","description":"Nombre exacto del script.","enum":["build","test"]}},"required":["nombre"],"additionalProperties":false}},)"
      R"({"name":"ejecutar_comando_guardado","description":"Propone ejecutar uno de los comandos guardados del usuario. Tevask pedirá confirmación antes de ejecutarlo. Comandos: c1 = Desplegar; c2 = Copia.","parameters":{"type":"object","properties":{"id":{"type":"string","description":"Id del comando guardado.","enum":["c1","c2"]}},"required":["id"],"additionalProperties":false}},)"
      R"({"name":"proponer_comando","description":"Propone un comando de terminal para ejecutarlo en la carpeta activa. Tevask se lo enseña al usuario y solo lo ejecuta si lo confirma.","parameters":{"type":"object","properties":{"titulo":{"type":"string","description":"Título corto en español (máximo 5 palabras)."},"comando":{"type":"string","description":"Comando en una sola línea para la shell del usuario."},"explicacion":{"type":"string","description":"Qué hace el comando, en una frase en español."},"delicado":{"type":"boolean","description":"true si borra o sobrescribe algo, fuerza, publica, instala en el sistema o no se puede deshacer."}},"required":["titulo","comando","explicacion"],"additionalProperties":false}},)"
      R"({"name":"listar_archivos","description":"Consulta los nombres y tamaños de los archivos de una carpeta (solo lectura). El resultado llega en la siguiente petición.","parameters":{"type":"object","properties":{"carpeta":{"type":"string","description":"Subcarpeta relativa a la carpeta activa; vacío para la propia carpeta."},"patron":{"type":"string","description":"Filtro opcional con comodines, p. ej. *.mp3."}},"additionalProperties":false}},)"
      R"({"name":"buscar_carpetas","description":"Busca en el equipo carpetas por su nombre (p. ej. un proyecto que el usuario menciona y no está en la carpeta activa) y devuelve sus rutas completas, marcando las que son repositorios de Git o proyectos Node. Solo lectura.","parameters":{"type":"object","properties":{"nombre":{"type":"string","description":"Nombre (o parte del nombre) de la carpeta, tal como lo diría el usuario."}},"required":["nombre"],"additionalProperties":false}},)"
      R"({"name":"ver_archivo","description":"Consulta el principio (unas 60 líneas) de un archivo de texto de la carpeta activa (solo lectura).","parameters":{"type":"object","properties":{"ruta":{"type":"string","description":"Ruta relativa a la carpeta activa."}},"required":["ruta"],"additionalProperties":false}},)"
      R"({"name":"pedir_aclaracion","description":"Pide una aclaración solo cuando falta algo que no puedes averiguar tú (buscando o con un comando) o hay varias opciones y debe decidir el usuario.","parameters":{"type":"object","properties":{"pregunta":{"type":"string","description":"Pregunta breve en español para el usuario."}},"required":["pregunta"],"additionalProperties":false}},)"
      R"({"name":"fuera_de_catalogo","description":"Indica que la petición no corresponde a ninguna acción disponible.","parameters":{"type":"object","properties":{"motivo":{"type":"string","description":"Explicación breve en español."}},"required":["motivo"],"additionalProperties":false}}])";
  EXPECT_EQ(json::dump(as_json(catalog)), golden);
}

TEST(CatalogTools, EachListAndFlagAddsOnlyItsOwnToolsInPlace) {
  struct Case {
    const char* what;
    std::vector<std::string> scripts;
    std::vector<OfferedCommand> commands;
    bool read_tools;
    std::vector<std::string> names;
  };
  // Six tools are there in every row. ejecutar_script and then ejecutar_comando_guardado go in
  // after ver_scripts, and the three consultations go between proponer_comando and
  // pedir_aclaracion, which makes 6 + 1 + 1 + 3 = 11 with everything on.
  const Case cases[] = {
      {"nothing extra",
       {},
       {},
       false,
       {"buscar_archivos_grandes", "revisar_cambios_git", "ver_scripts", "proponer_comando",
        "pedir_aclaracion", "fuera_de_catalogo"}},
      {"scripts only",
       {"dev"},
       {},
       false,
       {"buscar_archivos_grandes", "revisar_cambios_git", "ver_scripts", "ejecutar_script",
        "proponer_comando", "pedir_aclaracion", "fuera_de_catalogo"}},
      {"saved commands only",
       {},
       {{"x", "X"}},
       false,
       {"buscar_archivos_grandes", "revisar_cambios_git", "ver_scripts",
        "ejecutar_comando_guardado", "proponer_comando", "pedir_aclaracion", "fuera_de_catalogo"}},
      {"consultations only",
       {},
       {},
       true,
       {"buscar_archivos_grandes", "revisar_cambios_git", "ver_scripts", "proponer_comando",
        "listar_archivos", "buscar_carpetas", "ver_archivo", "pedir_aclaracion",
        "fuera_de_catalogo"}},
      {"everything",
       {"dev"},
       {{"x", "X"}},
       true,
       {"buscar_archivos_grandes", "revisar_cambios_git", "ver_scripts", "ejecutar_script",
        "ejecutar_comando_guardado", "proponer_comando", "listar_archivos", "buscar_carpetas",
        "ver_archivo", "pedir_aclaracion", "fuera_de_catalogo"}},
  };
  for (const auto& c : cases) {
    auto catalog = catalog_tools(c.scripts, c.commands, c.read_tools);
    // Comparing whole vectors catches a tool in the wrong place or one too many, not just a
    // missing one.
    EXPECT_EQ(tool_names(catalog.tools), c.names) << c.what;
  }
}

// The validation checks the answer against these lists, so they must be exactly what the
// schemas were built from: order, case, repeats and odd characters untouched.
TEST(CatalogTools, ListsComeBackUnchangedAndMatchTheirEnums) {
  // "test" comes twice and must stay twice in both the list and the enum; sorting or dropping
  // repeats on either side would break the match. The last name carries quotes and a non-ASCII
  // letter.
  const std::vector<std::string> scripts = {"test", "Build", "db:migrate", "test", "año \"x\""};
  // The second name contains "; " and "=", the same marks that join the entries of the
  // description. They are copied as they are, so the text ends in "a = Primero; con =."
  const std::vector<OfferedCommand> commands = {{"b", "Segundo"}, {"a", "Primero; con ="}};
  auto catalog = catalog_tools(scripts, commands, false);
  EXPECT_EQ(catalog.scripts, scripts);
  EXPECT_EQ(catalog.commands, commands);

  // Index 3 is the first place after the three tools that open the catalogue, and the command tool
  // follows at 4 because scripts were given as well. The name is asserted before the schema is
  // read, so a shifted order stops the test instead of comparing the wrong tool.
  const auto& script_tool = catalog.tools[3];
  ASSERT_EQ(script_tool.name, "ejecutar_script");
  EXPECT_EQ(script_tool.parameters["properties"]["nombre"]["enum"], json_string_array(scripts));
  const auto& command_tool = catalog.tools[4];
  ASSERT_EQ(command_tool.name, "ejecutar_comando_guardado");
  EXPECT_EQ(command_tool.parameters["properties"]["id"]["enum"], Json::parse(R"(["b","a"])"));
  EXPECT_TRUE(command_tool.description.ends_with("Comandos: b = Segundo; a = Primero; con =."));
}

TEST(CatalogTools, OneSavedCommandEndsWithItsOnlyEntry) {
  auto catalog = catalog_tools({}, {{"limpiar", "Limpiar caché"}}, false);
  // Without scripts the command tool moves up to index 3. A single entry has no "; " after it,
  // only the closing full stop.
  EXPECT_EQ(catalog.tools[3].description,
            "Propone ejecutar uno de los comandos guardados del usuario. Tevask pedirá "
            "confirmación antes de ejecutarlo. Comandos: limpiar = Limpiar caché.");
}

// A catalogue tool the validation does not know, or knows by another shape, would turn every
// such call of the model into a failed activity.
TEST(CatalogTools, EveryOfferedToolIsAcceptedByTheValidation) {
  auto catalog = catalog_tools({"build"}, {{"c1", "Copia"}}, true);
  // The rows follow the catalogue order, since the loop pairs them by index. Each gives just the
  // required arguments, so delicado is absent from proponer_comando and listar_archivos gets an
  // empty object. build and c1 have to be values handed to catalog_tools above, because the enums
  // hold nothing else.
  const std::pair<const char*, const char*> calls[] = {
      {"buscar_archivos_grandes", R"({"limite":5})"},
      {"revisar_cambios_git", "{}"},
      {"ver_scripts", "{}"},
      {"ejecutar_script", R"({"nombre":"build"})"},
      {"ejecutar_comando_guardado", R"({"id":"c1"})"},
      {"proponer_comando", R"({"titulo":"Listar","comando":"ls -la","explicacion":"Lista."})"},
      {"listar_archivos", "{}"},
      {"buscar_carpetas", R"({"nombre":"fotos"})"},
      {"ver_archivo", R"({"ruta":"README.md"})"},
      {"pedir_aclaracion", R"({"pregunta":"¿Cuál?"})"},
      {"fuera_de_catalogo", R"({"motivo":"No es posible."})"},
  };
  // A tool added to the catalogue without a row here fails at this point, before calls is indexed
  // past its end.
  ASSERT_EQ(std::size(calls), catalog.tools.size());
  for (std::size_t i = 0; i < catalog.tools.size(); ++i) {
    ASSERT_EQ(catalog.tools[i].name, calls[i].first);
    auto decision = engine::validate_tool_call(
        catalog, ai::ToolReply{calls[i].first, Json::parse(calls[i].second)});
    EXPECT_TRUE(decision) << calls[i].first << ": " << (decision ? "" : decision.error());
  }
}

TEST(CatalogTools, ConsultationsNeedReadAccessAndAReadLeft) {
  using settings::AiReadAccess;
  struct Case {
    const char* what;
    AiReadAccess access;
    std::uint64_t used, reads;
    bool available;
  };
  // Access must be other than Never, and used must be below reads: 2 of 3 leaves one, 3 of 3
  // leaves none. The row with 9 of 4 matters because both are unsigned: 4 - 9 would wrap round to
  // a huge number and look like plenty left, so the rule has to hold as a comparison.
  const Case cases[] = {
      {"allowed, reads left", AiReadAccess::Allow, 2, 3, true},
      {"asking still offers them", AiReadAccess::Ask, 0, 1, true},
      {"never", AiReadAccess::Never, 0, 10, false},
      {"the last read used", AiReadAccess::Allow, 3, 3, false},
      {"a limit of zero", AiReadAccess::Allow, 0, 0, false},
      {"more used than the limit after lowering it", AiReadAccess::Allow, 9, 4, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(consultations_available(c.access, c.used, c.reads), c.available) << c.what;
}

}  // namespace
}  // namespace tevask::catalog
