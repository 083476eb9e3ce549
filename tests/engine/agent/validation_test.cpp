/*
 * Checks what the engine makes of a model's reply: replies are built by hand, passed with a tool
 * catalogue to validate_tool_call, and the whole result is compared, either the decision or the
 * exact Spanish error text. Most tests are tables run by check_all over the catalogue from
 * full_catalog, so changing that catalogue can change the outcome of several tests. The command
 * text rules are also called directly, without a catalogue, because they accept some input that a
 * proposal refuses. The last test covers the arithmetic of the model call limit near the top of
 * its integer type.
 */
#include "engine/agent/validation.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "policy/command_text.hpp"

namespace tevask::engine {
namespace {

using activities::Action;
using activities::ReadTool;

// Builds an object schema around the given properties. The generic checks need the "properties"
// entry: sin_esquema is declared without this helper and its calls are refused for that reason.
Json props(Json properties) {
  return Json{
      {"type", "object"}, {"properties", std::move(properties)}, {"additionalProperties", false}};
}

// The description stays empty. The default schema declares no properties, yet the tables expect
// built-in tools to accept arguments such as ruta or limite, so those tools follow rules of their
// own rather than this schema.
ai::AiTool tool(std::string name, Json parameters = props(Json::object())) {
  return {std::move(name), "", std::move(parameters)};
}

// A step's catalogue with every built-in tool, two scripts, one saved command and two native
// tools that go through the generic checks.
catalog::ToolCatalog full_catalog() {
  catalog::ToolCatalog c;
  for (const char* name :
       {"buscar_archivos_grandes", "revisar_cambios_git", "ver_scripts", "ejecutar_script",
        "ejecutar_comando_guardado", "proponer_comando", "listar_archivos", "buscar_carpetas",
        "ver_archivo", "pedir_aclaracion", "fuera_de_catalogo", "tarea_terminada"})
    c.tools.push_back(tool(name));
  // The generic path also handles this tool, but a valid call becomes a decision::Plan instead of
  // a decision::Tool.
  c.tools.push_back(tool(
      "planificar", props({{"pasos", {{"type", "array"}}}, {"actual", {{"type", "integer"}}}})));
  // The order of the properties matters. When a call gives only despues, the error must name ruta,
  // the first one missing in this order, although antes comes first alphabetically.
  c.tools.push_back(tool("editar_archivo", props({{"ruta", {{"type", "string"}}},
                                                  {"antes", {{"type", "string"}}},
                                                  {"despues", {{"type", "string"}}}})));
  // The entry for nota is deliberately a string instead of an object. The checks then treat the
  // argument as text: "n" passes and the number 5 is refused.
  c.tools.push_back(tool("leer_lineas", props({{"ruta", {{"type", "string"}}},
                                               {"desde", {{"type", "integer"}}},
                                               {"nota", "no es un objeto"}})));
  // Has a type but no "properties", so even an empty argument object is refused with the schema
  // error.
  c.tools.push_back(tool("sin_esquema", Json{{"type", "object"}}));
  // Two names differ only in case. " Build " must give "Build", whereas a lookup that merely
  // lowered the name would give "build"; "DEV" matches no entry exactly and must still find "dev".
  c.scripts = {"dev", "Build", "build"};
  // An id and its title. The expected run carries "Desplegar", which the call never supplies, so
  // the title has to come from here.
  c.commands = {{"c1", "Desplegar"}};
  return c;
}

// Passes the arguments on unchecked, so a case can send null, a string or an array where an object
// is expected.
ai::AiReply call(std::string name, Json args) {
  return ai::ToolReply{std::move(name), std::move(args)};
}
// A reply made of text alone, with no tool call.
ai::AiReply said(std::string text) {
  return ai::TextReply{std::move(text)};
}

// One row of a table. The label goes into the failure trace, since every row runs through the same
// assertions.
struct Case {
  const char* what;
  ai::AiReply reply;
  // Holds either the decision or the error text, and both are compared in full, so rewording a
  // message in the engine breaks the rows that quote it.
  Result<AgentDecision> expected;
};

// A mismatch between decision and error ends this function and skips the remaining rows, while a
// wrong value or message is recorded and the loop goes on.
void check_all(const catalog::ToolCatalog& catalog, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = validate_tool_call(catalog, c.reply);
    // Has to be an ASSERT: the code below reads the value or the error of both results, which is
    // valid only when both are in the same state. It leaves check_all but not the calling test, so
    // a second check_all there still runs.
    ASSERT_EQ(got.has_value(), c.expected.has_value())
        << (got ? std::string("a decision") : got.error());
    // Compares with == inside EXPECT_TRUE, so a failure reports that the comparison was false
    // without printing the two decisions; the trace label tells which row it was.
    if (got)
      EXPECT_TRUE(*got == *c.expected);
    else
      EXPECT_EQ(got.error(), c.expected.error());
  }
}

// Gives the failure the type the table needs, so a row can state just its message.
Result<AgentDecision> rejected(std::string text) {
  return fail(std::move(text));
}
Result<AgentDecision> runs(Action a) {
  return decision::Run{std::move(a)};
}

// Text without a tool call has two meanings, chosen by whether the catalogue offers
// tarea_terminada: with it the text finishes the task, without it the text is a question to the
// user.
TEST(Validation, PlainTextReplies) {
  auto with_finish = full_catalog();
  auto without_finish = full_catalog();
  // This one tool is the only difference between the two catalogues, so the change from Finish to
  // Clarify can come from nothing else.
  std::erase_if(without_finish.tools, [](const auto& t) { return t.name == "tarea_terminada"; });
  // Text is trimmed first, and a no-break space counts as blank, so the second row is left with
  // nothing and is refused. The ellipsis is added after the cut: 1600 letters become 1500 plus
  // "…", 1501 characters in all.
  check_all(
      with_finish,
      {
          {"a word is the summary", said("  listo \n"), decision::Finish{"listo"}},
          {"blanks only", said(" \u00A0\t"), rejected("El modelo no devolvió ninguna acción.")},
          {"cut to 1500", said(std::string(1600, 'a')),
           decision::Finish{std::string(1500, 'a') + "…"}},
      });
  // A question has a shorter limit than a summary: 401 letters, one too many, become 400 plus the
  // ellipsis.
  check_all(without_finish,
            {
                {"a word is a question", said("  ¿cuál? "), decision::Clarify{"¿cuál?"}},
                {"cut to 400", said(std::string(401, 'b')),
                 decision::Clarify{std::string(400, 'b') + "…"}},
            });
}

TEST(Validation, NamesAndArgumentShapes) {
  // The name is lowered before the lookup, and messages show the lowered form. Lowering touches
  // ASCII letters only, so the É in the sixth row stays as it is and the name matches nothing. A
  // string that contains JSON is not parsed; the message shows it quoted and escaped. An unknown
  // name of 5000 letters is cut to 300 plus "…", which keeps the message short whatever the model
  // sends.
  check_all(full_catalog(),
            {
                {"capitals are lowered", call("VER_SCRIPTS", Json::object()),
                 runs(Action::list_scripts())},
                {"null arguments are an empty object", call("ver_scripts", nullptr),
                 runs(Action::list_scripts())},
                {"a string holding an object", call("ver_scripts", "{\"a\":1}"),
                 rejected("Los argumentos de «ver_scripts» no son un objeto: \"{\\\"a\\\":1}\"")},
                {"an array", call("revisar_cambios_git", Json::array({1})),
                 rejected("Los argumentos de «revisar_cambios_git» no son un objeto: [1]")},
                {"a tool not offered", call("borrar_todo", Json::object()),
                 rejected("La acción «borrar_todo» no existe en el catálogo.")},
                {"only A to Z are lowered", call("VER_SCRIPTS\u00C9", Json::object()),
                 rejected("La acción «ver_scripts\u00C9» no existe en el catálogo.")},
                {"a huge unknown name is cut in the message",
                 call(std::string(5000, 'x'), Json::object()),
                 rejected("La acción «" + std::string(300, 'x') + "…» no existe en el catálogo.")},
            });
  // Built-in names have no special standing: a tool the step's catalogue does not list is refused
  // even if the engine knows it.
  check_all(catalog::ToolCatalog{},
            {{"an empty list refuses every call", call("ver_scripts", Json::object()),
              rejected("La acción «ver_scripts» no existe en el catálogo.")}});
}

TEST(Validation, LargeFilesLimitFromTheModel) {
  auto limit = [](Json v) { return call("buscar_archivos_grandes", Json{{"limite", v}}); };
  // Takes the number as text because one expected value, 100000000000000000000, fits no built-in
  // integer type.
  auto out_of_range = [](std::string n) {
    return rejected("El límite " + n + " está fuera del rango permitido (1–500).");
  };
  // A missing or null limit becomes 10. Numbers and numeric text follow the same rules: "1e2" is
  // 100, and 12.0 counts as the integer 12. Three refusals are kept apart: not a number, not an
  // integer, and outside 1 to 500. So 1e20 is out of range, while "1e400", which overflows a
  // double, is no number. The largest unsigned value must keep its exact digits in the message,
  // which a detour through a signed integer or a double would lose, and minus zero is shown as
  // "0".
  check_all(
      full_catalog(),
      {
          {"absent", call("buscar_archivos_grandes", Json::object()),
           runs(Action::large_files(10, true))},
          {"null", limit(nullptr), runs(Action::large_files(10, true))},
          {"digits as text", limit(" 12 "), runs(Action::large_files(12, true))},
          {"12.0", limit(12.0), runs(Action::large_files(12, true))},
          {"12.0 as text", limit("12.0"), runs(Action::large_files(12, true))},
          {"an exponent", limit("1e2"), runs(Action::large_files(100, true))},
          {"the top of the range", limit(500), runs(Action::large_files(500, true))},
          {"a fraction", limit(12.5), rejected("El límite «12.5» no es un número entero.")},
          {"zero", limit(0), out_of_range("0")},
          {"minus zero", limit(-0.0), out_of_range("0")},
          {"negative", limit(-2), out_of_range("-2")},
          {"above", limit(501), out_of_range("501")},
          {"the largest unsigned integer", limit(std::numeric_limits<std::uint64_t>::max()),
           out_of_range("18446744073709551615")},
          {"a double past every integer type", limit(1e20), out_of_range("100000000000000000000")},
          {"a boolean", limit(true), rejected("El límite «true» no es un número.")},
          {"text that is no number", limit("doce"),
           rejected("El límite «\"doce\"» no es un número.")},
          {"inf as text", limit("inf"), rejected("El límite «\"inf\"» no es un número.")},
          {"nan as text", limit("nan"), rejected("El límite «\"nan\"» no es un número.")},
          {"hexadecimal", limit("0x10"), rejected("El límite «\"0x10\"» no es un número.")},
          {"past what a double holds", limit("1e400"),
           rejected("El límite «\"1e400\"» no es un número.")},
          {"empty text", limit(""), rejected("El límite «\"\"» no es un número.")},
      });
}

TEST(Validation, CatalogueTools) {
  // Text arguments are trimmed, and one of the wrong type counts as missing, as with the number 3
  // for a script name. Script names may differ in case, but saved command ids may not. Lengths are
  // counted in characters: "ñ" takes two bytes in UTF-8 and is still refused as a single
  // character, while "ab" passes. A blank pattern means no pattern and is not an error. A blank
  // summary falls back to "Hecho.", but a missing question is refused.
  check_all(
      full_catalog(),
      {
          {"script by exact name", call("ejecutar_script", {{"nombre", " Build "}}),
           runs(Action::run_script("Build"))},
          {"script ignoring case", call("ejecutar_script", {{"nombre", "DEV"}}),
           runs(Action::run_script("dev"))},
          {"script missing", call("ejecutar_script", {{"nombre", "test"}}),
           rejected("El script «test» no existe en package.json.")},
          {"script name empty", call("ejecutar_script", {{"nombre", 3}}),
           rejected("Falta el nombre del script.")},
          {"saved command", call("ejecutar_comando_guardado", {{"id", " c1 "}}),
           runs(Action::run_command("c1", "Desplegar", ""))},
          {"saved command by another case", call("ejecutar_comando_guardado", {{"id", "C1"}}),
           rejected("El comando guardado «C1» no existe.")},
          {"view", call("ver_archivo", {{"ruta", " src/a.txt "}}),
           decision::Read{ReadTool::view("src/a.txt")}},
          {"view without a path", call("ver_archivo", Json::object()),
           rejected("Falta la ruta del archivo.")},
          {"list with a blank pattern", call("listar_archivos", {{"patron", "   "}}),
           decision::Read{ReadTool::list("", std::nullopt)}},
          {"list with a pattern",
           call("listar_archivos", {{"carpeta", "música"}, {"patron", "*.mp3"}}),
           decision::Read{ReadTool::list("música", "*.mp3")}},
          {"pattern with a slash", call("listar_archivos", {{"patron", "a/*.mp3"}}),
           rejected("El patrón no es válido.")},
          {"pattern of 61 characters", call("listar_archivos", {{"patron", std::string(61, '*')}}),
           rejected("El patrón no es válido.")},
          {"folder name of two characters", call("buscar_carpetas", {{"nombre", "ab"}}),
           decision::Read{ReadTool::find_dirs("ab")}},
          {"folder name of one character", call("buscar_carpetas", {{"nombre", "ñ"}}),
           rejected("El nombre de carpeta que buscar no es válido.")},
          {"folder name with a slash", call("buscar_carpetas", {{"nombre", "a\\b"}}),
           rejected("El nombre de carpeta que buscar no es válido.")},
          {"finish without summary", call("tarea_terminada", {{"resumen", " "}}),
           decision::Finish{"Hecho."}},
          {"finish", call("tarea_terminada", {{"resumen", "Listo."}, {"completa", true}}),
           decision::Finish{"Listo."}},
          {"question", call("pedir_aclaracion", {{"pregunta", " ¿Cuál? "}}),
           decision::Clarify{"¿Cuál?"}},
          {"empty question", call("pedir_aclaracion", Json::object()),
           rejected("La aclaración llegó vacía.")},
          {"out of catalogue", call("fuera_de_catalogo", Json::object()),
           decision::OutOfCatalog{"Esa petición no corresponde a ninguna acción disponible."}},
      });
}

TEST(Validation, ProposedCommand) {
  auto propose = [](Json args) { return call("proponer_comando", std::move(args)); };
  // Sits exactly on the limit; the row that appends one more "x" reaches 4001 and is refused.
  const std::string long_ok(4000, 'x');
  // The order of the checks shows in which message wins when a command breaks two rules: a NUL is
  // reported before a line break, and a line break before other control characters such as escape.
  // A missing or blank title is taken from the command and cut to 60 characters plus "…", while
  // the command itself stays whole. Only a real boolean sets delicado; the text "true" leaves it
  // false.
  check_all(full_catalog(),
            {
                {"all fields",
                 propose({{"comando", " ls -la "},
                          {"titulo", " Listar "},
                          {"explicacion", " Lista. "},
                          {"delicado", true}}),
                 decision::Propose{"Listar", "ls -la", "Lista.", true}},
                {"a blank title takes the command, cut to 60",
                 propose({{"comando", std::string(70, 'a')}, {"titulo", "  "}}),
                 decision::Propose{std::string(60, 'a') + "…", std::string(70, 'a'), "", false}},
                {"delicado that is not a bool", propose({{"comando", "ls"}, {"delicado", "true"}}),
                 decision::Propose{"ls", "ls", "", false}},
                {"no command", propose(Json::object()), rejected("Escribe un comando.")},
                {"4000 characters pass", propose({{"comando", long_ok}}),
                 decision::Propose{std::string(60, 'x') + "…", long_ok, "", false}},
                {"4001 characters", propose({{"comando", long_ok + "x"}}),
                 rejected("El comando es demasiado largo (máximo 4000 caracteres).")},
                {"two lines", propose({{"comando", "ls\nrm x"}}),
                 rejected("El comando propuesto ocupa varias líneas.")},
                {"a carriage return", propose({{"comando", "ls\rrm x"}}),
                 rejected("El comando propuesto ocupa varias líneas.")},
                {"two lines win over a control character", propose({{"comando", "ls\x1b\nx"}}),
                 rejected("El comando propuesto ocupa varias líneas.")},
                {"an escape character", propose({{"comando", "echo \x1b[2J"}}),
                 rejected("El comando contiene caracteres no válidos.")},
                {"a NUL comes before the lines", propose({{"comando", std::string("a\0\nb", 4)}}),
                 rejected("El comando contiene caracteres no válidos.")},
            });
}

// What the command checks refuse, for every caller: what the terminal shows must be what runs.
TEST(Validation, CommandText) {
  // Separate from Case because the function under test returns the cleaned text, not a decision.
  struct TextCase {
    const char* what;
    // A std::string rather than a char pointer, so that the NUL row can give its length of 4 and
    // keep the bytes after the zero.
    std::string input;
    Result<std::string> expected;
  };
  const std::string invalid = "El comando contiene caracteres no válidos.";
  // Trimming comes before the character check: the final line feed and the ideographic space of
  // the first row disappear, and a lone tab between blanks gives the empty message instead of the
  // invalid one. The check must decode UTF-8, since characters such as U+009B or U+202E take
  // several bytes. Not every invisible character is refused: the zero width space in the last row
  // passes unchanged.
  const TextCase cases[] = {
      {"trimmed", " \u3000git status\n", "git status"},
      {"line feed passes", "for f in *;\n do echo $f; done", "for f in *;\n do echo $f; done"},
      // The line editor would complete "unli" into "unlink" and run it on the file.
      {"a tab is a key the line editor acts on", "unli\tnotes.txt", fail(invalid)},
      {"a tab inside the line", "for f in *;\n\tdo echo $f; done", fail(invalid)},
      {"empty", " \t ", fail("Escribe un comando.")},
      {"NUL", std::string("ls\0x", 4), fail(invalid)},
      {"carriage return inside", "ls\r\nrm", fail(invalid)},
      {"escape", "ls \x1b]0;t\x07", fail(invalid)},
      {"backspace", "ls\b\b\brm", fail(invalid)},
      {"DEL", "ls\x7f", fail(invalid)},
      {"C1 CSI", "ls \u009b2J", fail(invalid)},
      {"next line inside", "ls\u0085rm", fail(invalid)},
      {"line separator", "ls\u2028rm", fail(invalid)},
      {"paragraph separator", "ls\u2029rm", fail(invalid)},
      {"right-to-left override", "echo \u202Etxt.exe", fail(invalid)},
      {"isolate", "echo \u2066a\u2069", fail(invalid)},
      {"marks", "a\u200Eb\u200Fc\u061C", fail(invalid)},
      {"invalid UTF-8", "ls \xFF", fail(invalid)},
      {"other Unicode passes", "echo «año» ✓ \u200B", "echo «año» ✓ \u200B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(policy::validate_command_text(c.input), c.expected);
  }
  // Each "ñ" takes two bytes, so this text has 4000 characters in 8000 bytes and a limit counted
  // in bytes would refuse it.
  std::string wide;
  for (int i = 0; i < 4000; ++i) wide += "ñ";
  EXPECT_EQ(policy::validate_command_text(wide), wide);  // characters are counted, not bytes
  EXPECT_EQ(policy::validate_command_text(wide + "ñ"),
            fail("El comando es demasiado largo (máximo 4000 caracteres)."));
  // A line feed inside the text is where the two functions differ: validate_command_text lets it
  // through, while a proposed command must be a single line.
  EXPECT_EQ(policy::validate_proposed_command("a\nb"),
            fail("El comando propuesto ocupa varias líneas."));
  // The stricter function still applies the common character rules, with the same message.
  EXPECT_EQ(policy::validate_proposed_command("unli\tnotes.txt"), fail(invalid));
}

TEST(Validation, GenericTools) {
  // Three steps, so 3 is the highest value of actual that can pass; the table tries 3 and then 4.
  const Json plan3 = Json::array({"a", "b", "c"});
  // Arguments are checked against the tool's schema and passed on unchanged, without trimming. An
  // empty despues is allowed, but an empty antes is not. Integers must be JSON integers from 1 up,
  // so 3.0 is refused here although limite accepts 12.0, and the largest unsigned value must not
  // slip through as a negative or wrapped number. For plans, 13 steps, no steps or a blank step
  // are refused, and a step may have 299 bytes but not 300.
  check_all(
      full_catalog(),
      {
          {"edit with an empty despues",
           call("EDITAR_ARCHIVO", {{"ruta", "a"}, {"antes", "x"}, {"despues", ""}}),
           decision::Tool{"editar_archivo", {{"ruta", "a"}, {"antes", "x"}, {"despues", ""}}}},
          {"blanks are not trimmed",
           call("editar_archivo", {{"ruta", " "}, {"antes", " "}, {"despues", "y"}}),
           decision::Tool{"editar_archivo", {{"ruta", " "}, {"antes", " "}, {"despues", "y"}}}},
          {"an empty antes",
           call("editar_archivo", {{"ruta", "a"}, {"antes", ""}, {"despues", "y"}}),
           rejected("Parámetro inválido en editar_archivo: antes")},
          {"an extra argument",
           call("editar_archivo", {{"ruta", "a"}, {"antes", "x"}, {"despues", "y"}, {"z", 1}}),
           rejected("Argumento inesperado.")},
          {"a missing argument, first in schema order", call("editar_archivo", {{"despues", "y"}}),
           rejected("Parámetro inválido en editar_archivo: ruta")},
          {"too large",
           call("editar_archivo",
                {{"ruta", "a"}, {"antes", std::string(64000, 'x')}, {"despues", ""}}),
           rejected("Solicitud demasiado grande.")},
          {"no properties", call("sin_esquema", Json::object()),
           rejected("Esquema de herramienta inválido.")},
          {"integer 1", call("leer_lineas", {{"ruta", "a"}, {"desde", 1}, {"nota", "n"}}),
           decision::Tool{"leer_lineas", {{"ruta", "a"}, {"desde", 1}, {"nota", "n"}}}},
          {"integer 1000000",
           call("leer_lineas", {{"ruta", "a"}, {"desde", 1000000}, {"nota", "n"}}),
           decision::Tool{"leer_lineas", {{"ruta", "a"}, {"desde", 1000000}, {"nota", "n"}}}},
          {"3.0 is no integer", call("leer_lineas", {{"ruta", "a"}, {"desde", 3.0}, {"nota", "n"}}),
           rejected("Parámetro inválido en leer_lineas: desde")},
          {"zero", call("leer_lineas", {{"ruta", "a"}, {"desde", 0}, {"nota", "n"}}),
           rejected("Parámetro inválido en leer_lineas: desde")},
          {"negative", call("leer_lineas", {{"ruta", "a"}, {"desde", -1}, {"nota", "n"}}),
           rejected("Parámetro inválido en leer_lineas: desde")},
          {"the largest unsigned integer",
           call("leer_lineas", {{"ruta", "a"},
                                {"desde", std::numeric_limits<std::uint64_t>::max()},
                                {"nota", "n"}}),
           rejected("Parámetro inválido en leer_lineas: desde")},
          {"a schema entry that is no object counts as text",
           call("leer_lineas", {{"ruta", "a"}, {"desde", 2}, {"nota", 5}}),
           rejected("Parámetro inválido en leer_lineas: nota")},
          {"plan of three, step 3", call("planificar", {{"pasos", plan3}, {"actual", 3}}),
           decision::Plan{{"a", "b", "c"}, 3}},
          {"plan of three, step 4", call("planificar", {{"pasos", plan3}, {"actual", 4}}),
           rejected("Paso fuera del plan.")},
          {"plan of 13 steps",
           call("planificar", {{"pasos", Json(std::vector<std::string>(13, "p"))}, {"actual", 1}}),
           rejected("Parámetro inválido en planificar: pasos")},
          {"a blank step", call("planificar", {{"pasos", Json::array({"a", " "})}, {"actual", 1}}),
           rejected("Parámetro inválido en planificar: pasos")},
          {"a step of 300 bytes",
           call("planificar", {{"pasos", Json::array({std::string(300, 'p')})}, {"actual", 1}}),
           rejected("Parámetro inválido en planificar: pasos")},
          {"a step of 299 bytes",
           call("planificar", {{"pasos", Json::array({std::string(299, 'p')})}, {"actual", 1}}),
           decision::Plan{{std::string(299, 'p')}, 1}},
          {"an empty plan", call("planificar", {{"pasos", Json::array()}, {"actual", 1}}),
           rejected("Parámetro inválido en planificar: pasos")},
      });
}

// The expected values fit the sum of both arguments plus 24, held at the largest value instead of
// wrapping. A wrapped sum would turn a huge allowance into a tiny one.
TEST(Validation, ModelCallLimitDoesNotWrap) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // 24 + 24 + 24 = 72; with both arguments at zero, only the fixed 24 remains.
  EXPECT_EQ(model_call_limit(24, 24), 72u);
  EXPECT_EQ(model_call_limit(0, 0), 24u);
  EXPECT_EQ(model_call_limit(kMax, 0), kMax);
  // The first argument plus 24 is exactly the maximum, so the overflow comes only from adding the
  // final 1. A check on just one of the additions could miss it.
  EXPECT_EQ(model_call_limit(kMax - 24, 1), kMax);
  // Halving rounds down, so the two halves add up to one less than the maximum without overflow,
  // and it is the extra 24 that goes past it.
  EXPECT_EQ(model_call_limit(kMax / 2, kMax / 2), kMax);
}

}  // namespace
}  // namespace tevask::engine
