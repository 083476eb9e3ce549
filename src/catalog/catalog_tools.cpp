/*
 * Builds the tools offered to the model and turns each call the model sends back into a decision
 * or a rejection text in Spanish. One table, `kCatalogTools`, pairs the function that writes a
 * tool's argument schema with the `decide` function that reads those same arguments, so a key or
 * limit changed in one must be changed in the other. `catalog_tools` first stores the scripts and
 * commands, then filters the table and builds each definition from those stored lists; the
 * `decide` functions look names up in the catalogue the call carries. Deciding executes nothing:
 * it only returns a `decision` value or a failure.
 */
#include "catalog/catalog_tools.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "ai/http.hpp"
#include "base/overloaded.hpp"
#include "base/text.hpp"

namespace tevask::catalog {
namespace {

using activities::Action;
using activities::ReadTool;
using agent::AgentDecision;
using agent::Confirmation;
using agent::Offered;
using agent::ToolCall;
using agent::ToolRecord;
using agent::trimmed_arg;
using agent::Withdrawn;
namespace decision = agent::decision;
using ai::truncate_chars;

// One plain argument of a tool. The views own nothing; the schema builders fill them with string
// literals. `required` has an effect only in `args_schema`, since `argument` does not read it.
struct Arg {
  std::string_view name;
  std::string_view type;
  std::string_view description;
  bool required = true;
};

// Writes only the type and the description. The name is left to the caller, which uses it as the
// property's key, and further keys such as `enum` are added to the result afterwards.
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
  // With the flag set, a tool whose arguments are all optional still gets the key, with an empty
  // array.
  if (with_required) {
    Json names = Json::array();
    for (auto name : required) names.push_back(name);
    out["required"] = std::move(names);
  }
  // Tells the model that no other argument exists. The `decide` functions look up only the names
  // they know, so they ignore an extra argument rather than refuse it.
  out["additionalProperties"] = false;
  return out;
}

// Shared by the tools that take no arguments; the `required` key is absent, not empty.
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

// For an argument that needs more keys than `argument` writes: the caller completes `entry` and
// then moves it in here. The argument is always listed as required.
Json one_arg_schema(std::string_view name, Json entry) {
  Json properties = Json::object();
  properties[std::string(name)] = std::move(entry);
  return schema(std::move(properties), {name}, true);
}

// Ends in a space because the first id follows it directly.
constexpr std::string_view kSavedCommandsLead =
    "Propone ejecutar uno de los comandos guardados del usuario. Tevask pedirá confirmación "
    "antes de ejecutarlo. Comandos: ";

// Lists the commands as `id = title`, so the model can tell what each id of the schema's `enum`
// does. Ids `a` and `b` titled Build and Test give "... Comandos: a = Build; b = Test."
std::string saved_commands_description(const ToolCatalog& lists) {
  const auto& commands = lists.commands;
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

// How much of a value of the model a rejection repeats.
constexpr std::size_t kQuotedChars = 300;

// Shortens what the model sent before it goes into a rejection, so an overlong value cannot swell
// the message.
std::string shown_value(std::string_view value) {
  return truncate_chars(value, kQuotedChars);
}

// A double with no fraction as all its decimal digits ("-2", "1000000000000000000000").
std::string whole_decimal(double d) {
  // The largest double has 309 digits before the point, so 400 bytes hold every finite value and
  // its sign.
  char buf[400];
  // Adding 0.0 turns negative zero into plain zero, so a limit of "-0.0" is reported as 0 and not
  // as -0. Precision 0 loses nothing because the caller has already refused fractions.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d + 0.0, std::chars_format::fixed, 0);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// A number the model wrote as a JSON number or as text. Integers stay integers, so no large
// value is rounded on its way to the range check.
struct Number {
  std::variant<std::int64_t, std::uint64_t, double> value;
};

// The decimal forms a person writes: a sign, digits, a fraction, an exponent. No "inf", "nan",
// hexadecimal or digit separators, which a general parser would take.
bool is_decimal(std::string_view s) {
  // A single pass over the text: `i` moves past each part that is present, and the parts must come
  // in this order.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // Digits on both sides of the point count together, so "5." and ".5" pass while ".", "+" and the
  // empty text fail.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
    // An exponent mark needs at least one digit after it: "1e3" passes, "1e" and "1e+" do not.
    if (exp == 0) return false;
  }
  // Anything left over, as in "10 MB", makes the whole text invalid.
  return i == s.size();
}

// Tries an integer first and a double second. "10" gives the integer 10; "1e2" stops the integer
// parse at the `e` and gives the double 100; "99999999999999999999" does not fit 64 bits and
// becomes a double, which the range check can still refuse with a proper message.
std::optional<Number> parse_number(std::string_view s) {
  if (!is_decimal(s)) return std::nullopt;
  // `std::from_chars` does not take a leading plus. `front` is defined here because `is_decimal`
  // refuses empty text, and it also refuses a second sign, so "+-5" cannot turn into -5.
  std::string_view unsigned_part = s.front() == '+' ? s.substr(1) : s;
  std::int64_t whole = 0;
  auto [end, ec] =
      std::from_chars(unsigned_part.data(), unsigned_part.data() + unsigned_part.size(), whole);
  // The end must be checked as well as the error code: `from_chars` succeeds on a prefix, so "2.5"
  // would otherwise be read as 2.
  if (ec == std::errc() && end == unsigned_part.data() + unsigned_part.size()) return Number{whole};
  double real = 0;
  auto [rend, rec] =
      std::from_chars(unsigned_part.data(), unsigned_part.data() + unsigned_part.size(), real);
  // A value past what a double holds is refused rather than taken as infinity or zero.
  if (rec != std::errc() || rend != unsigned_part.data() + unsigned_part.size() ||
      !std::isfinite(real))
    return std::nullopt;
  return Number{real};
}

// Reads a JSON number in its own type, or text that holds one. Booleans, lists and objects give
// nothing.
std::optional<Number> json_number(const Json& v) {
  // Tested before the signed case because `is_number_integer` is true for unsigned values too, and
  // reading one above the signed maximum as `int64_t` would change it.
  if (v.is_number_unsigned()) return Number{v.get<std::uint64_t>()};
  if (v.is_number_integer()) return Number{v.get<std::int64_t>()};
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return Number{d};
  }
  if (v.is_string()) return parse_number(text::trim(v.get_ref<const std::string&>()));
  return std::nullopt;
}

// The number of files to show, from 1 to 500. A missing or null argument means 10, but an empty
// text is a rejection. 20, "20" and "2e1" all give 20; 2.5 is refused as not whole and 501 as out
// of range.
Result<std::uint32_t> large_files_limit(const Json& args) {
  auto it = args.find("limite");
  if (it == args.end() || it->is_null()) return 10;
  // Dumped as JSON so that a value of the wrong type, such as `true` or a list, can be quoted too.
  const std::string shown = shown_value(json::dump(*it));
  auto number = json_number(*it);
  if (!number) return fail("El límite «" + shown + "» no es un número.");
  constexpr std::int64_t kMax = 500;
  // Each alternative is compared in its own type and narrowed only after the range check, when the
  // value is known to fit. The lambdas name their return type because `std::visit` needs the same
  // one from all of them.
  return std::visit(Overloaded{
                        [&](std::int64_t n) -> Result<std::uint32_t> {
                          if (n < 1 || n > kMax)
                            return fail("El límite " + std::to_string(n) +
                                        " está fuera del rango permitido (1–500).");
                          return static_cast<std::uint32_t>(n);
                        },
                        [&](std::uint64_t n) -> Result<std::uint32_t> {
                          // The limit is cast to unsigned so both sides have the same signedness;
                          // casting `n` to signed instead could make a huge value negative.
                          if (n < 1 || n > static_cast<std::uint64_t>(kMax))
                            return fail("El límite " + std::to_string(n) +
                                        " está fuera del rango permitido (1–500).");
                          return static_cast<std::uint32_t>(n);
                        },
                        [&](double d) -> Result<std::uint32_t> {
                          // Goes before the range check, so 0.5 and 500.5 are reported as not
                          // whole rather than as out of range.
                          if (std::trunc(d) != d)
                            return fail("El límite «" + shown + "» no es un número entero.");
                          // Compared as a double: converting first would be undefined past the
                          // integer range.
                          if (d < 1 || d > static_cast<double>(kMax))
                            return fail("El límite " + whole_decimal(d) +
                                        " está fuera del rango permitido (1–500).");
                          return static_cast<std::uint32_t>(d);
                        },
                    },
                    number->value);
}

// Comparing the sizes first avoids making two lowered copies of texts that cannot match.
bool equal_ascii_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && text::ascii_lower(a) == text::ascii_lower(b);
}

// Looks for both separators whatever the platform. Used where the model must give a single name or
// pattern and not a path.
bool has_slash(std::string_view s) {
  return s.find_first_of("/\\") != std::string_view::npos;
}

// The built-in actions ------------------------------------------------------------------------

Json large_files_arguments(const ToolCatalog&) {
  // `argument` does not write the name given here; the key comes from `one_arg_schema` below and
  // must be the one `large_files_limit` looks up.
  Json limit = argument({"limite", "integer", "Cuántos archivos mostrar. Por defecto 10."});
  // These bounds only guide the model. `large_files_limit` enforces the same 1 to 500, so both
  // places change together.
  limit["minimum"] = 1;
  limit["maximum"] = 500;
  return one_arg_schema("limite", std::move(limit));
}

Result<AgentDecision> decide_large_files(const ToolCall& call) {
  auto limit = large_files_limit(call.arguments);
  if (!limit) return fail(std::move(limit.error()));
  return decision::Run{Action::large_files(*limit, true)};
}

// Takes the catalogue without using it, because every schema builder in the table has the same
// function pointer type.
Json git_status_arguments(const ToolCatalog&) {
  return empty_schema();
}

Json list_scripts_arguments(const ToolCatalog&) {
  return empty_schema();
}

Json run_script_arguments(const ToolCatalog& lists) {
  Json name = argument({"nombre", "string", "Nombre exacto del script."});
  // The names come from the same catalogue the answer is checked against, so a name copied from
  // the `enum` is always found.
  name["enum"] = json_string_array(lists.scripts);
  return one_arg_schema("nombre", std::move(name));
}

// Finds the script the model named and returns the catalogue's own spelling of it, never the
// model's.
Result<AgentDecision> decide_run_script(const ToolCall& call) {
  std::string_view name = trimmed_arg(call.arguments, "nombre");
  if (name.empty()) return fail("Falta el nombre del script.");
  // Exact matches get a full pass of their own. With scripts `Build` and `build`, the name `build`
  // must give the second, while one loop that ignored case would stop at the first.
  for (const auto& script : call.catalog.scripts)
    if (script == name) return decision::Run{Action::run_script(script)};
  // Only now is case ignored: `BUILD` finds `build`, and among several candidates the first in
  // list order wins.
  for (const auto& script : call.catalog.scripts)
    if (equal_ascii_nocase(script, name)) return decision::Run{Action::run_script(script)};
  return fail("El script «" + shown_value(name) + "» no existe en package.json.");
}

// The `enum` holds only the ids; their titles reach the model through
// `saved_commands_description`.
Json saved_command_arguments(const ToolCatalog& lists) {
  std::vector<std::string> ids;
  ids.reserve(lists.commands.size());
  for (const auto& command : lists.commands) ids.push_back(command.id);
  Json id = argument({"id", "string", "Id del comando guardado."});
  id["enum"] = json_string_array(ids);
  return one_arg_schema("id", std::move(id));
}

// Ids must match exactly once trimmed, with no second pass that ignores case. The title also comes
// from the catalogue, so the model cannot present a saved command under another name.
Result<AgentDecision> decide_saved_command(const ToolCall& call) {
  std::string_view id = trimmed_arg(call.arguments, "id");
  for (const auto& command : call.catalog.commands)
    if (command.id == id) return decision::Run{Action::run_command(command.id, command.title, "")};
  return fail("El comando guardado «" + shown_value(id) + "» no existe.");
}

// The command proposal -------------------------------------------------------------------------

Json propose_arguments(const ToolCatalog&) {
  // Only `delicado` is optional; `decide_propose` takes its absence as false.
  return args_schema({
      {"titulo", "string", "Título corto en español (máximo 5 palabras)."},
      {"comando", "string", "Comando en una sola línea para la shell del usuario."},
      {"explicacion", "string", "Qué hace el comando, en una frase en español."},
      {"delicado", "boolean",
       "true si borra o sobrescribe algo, fuerza, publica, instala en el sistema o no "
       "se puede deshacer.",
       false},
  });
}

// The command as the model wrote it: the command-text rules, which sit above the catalogue,
// check it and give a blank title the command's text when the validation completes the call.
Result<AgentDecision> decide_propose(const ToolCall& call) {
  const Json& args = call.arguments;
  decision::Propose p;
  // The command is the one text here that is not cut to a length: a shortened command would be a
  // different command. The title and the explanation are only shown, so they are truncated.
  p.command = std::string(agent::text_arg(args, "comando"));
  std::string_view title = trimmed_arg(args, "titulo");
  if (!title.empty()) p.title = truncate_chars(title, 60);
  p.explanation = truncate_chars(trimmed_arg(args, "explicacion"), 400);
  auto flag = args.find("delicado");
  // Only a JSON `true` sets the flag. The order matters: the end iterator must not be
  // dereferenced, and `get<bool>` throws on a value that is not boolean.
  p.delicate = flag != args.end() && flag->is_boolean() && flag->get<bool>();
  return p;
}

// The consultations ---------------------------------------------------------------------------

Json list_files_arguments(const ToolCatalog&) {
  // Both arguments are optional, so the last parameter drops the `required` key.
  return args_schema(
      {
          {"carpeta", "string",
           "Subcarpeta relativa a la carpeta activa; vacío para la propia carpeta.", false},
          {"patron", "string", "Filtro opcional con comodines, p. ej. *.mp3.", false},
      },
      false);
}

// The pattern stays unset when it is missing, not a text or blank, and the listing is then asked
// for without a filter. The folder may be empty, which stands for the active folder itself.
Result<AgentDecision> decide_list_files(const ToolCall& call) {
  const Json& args = call.arguments;
  std::optional<std::string> pattern;
  if (auto it = args.find("patron"); it != args.end() && it->is_string()) {
    // A view into the call's arguments, which is why the pattern is copied into its own string
    // below before it goes into the decision.
    std::string_view p = text::trim(it->get_ref<const std::string&>());
    if (!p.empty()) {
      if (has_slash(p) || text::char_count(p) > 60) return fail("El patrón no es válido.");
      pattern = std::string(p);
    }
  }
  return decision::Read{
      ReadTool::list(truncate_chars(trimmed_arg(args, "carpeta"), 300), std::move(pattern))};
}

Json find_folders_arguments(const ToolCatalog&) {
  return args_schema({{"nombre", "string",
                       "Nombre (o parte del nombre) de la carpeta, tal como lo diría el "
                       "usuario."}});
}

Result<AgentDecision> decide_find_folders(const ToolCall& call) {
  std::string_view name = trimmed_arg(call.arguments, "nombre");
  std::size_t chars = text::char_count(name);
  // Lengths 2 and 80 are both accepted. A missing name, a single letter and a path all get the
  // same rejection.
  if (chars < 2 || chars > 80 || has_slash(name))
    return fail("El nombre de carpeta que buscar no es válido.");
  return decision::Read{ReadTool::find_dirs(std::string(name))};
}

Json view_file_arguments(const ToolCatalog&) {
  return args_schema({{"ruta", "string", "Ruta relativa a la carpeta activa."}});
}

// An empty path is refused here, unlike the empty folder of `decide_list_files`, because there is
// no default file to show.
Result<AgentDecision> decide_view_file(const ToolCall& call) {
  std::string_view path = trimmed_arg(call.arguments, "ruta");
  if (path.empty()) return fail("Falta la ruta del archivo.");
  return decision::Read{ReadTool::view(truncate_chars(path, 300))};
}

// The answers without work ----------------------------------------------------------------------

Json clarify_arguments(const ToolCatalog&) {
  return args_schema({{"pregunta", "string", "Pregunta breve en español para el usuario."}});
}

// An empty question is a failure, as the user would have nothing to answer.
Result<AgentDecision> decide_clarify(const ToolCall& call) {
  std::string_view question = trimmed_arg(call.arguments, "pregunta");
  if (question.empty()) return fail("La aclaración llegó vacía.");
  return decision::Clarify{truncate_chars(question, 400)};
}

Json out_of_catalog_arguments(const ToolCatalog&) {
  return args_schema({{"motivo", "string", "Explicación breve en español."}});
}

// Cannot fail: without a reason a fixed sentence takes its place, so the task still ends with
// something to tell the user.
Result<AgentDecision> decide_out_of_catalog(const ToolCall& call) {
  std::string_view reason = trimmed_arg(call.arguments, "motivo");
  return decision::OutOfCatalog{reason.empty()
                                    ? "Esa petición no corresponde a ninguna acción disponible."
                                    : truncate_chars(reason, 400)};
}

// A built-in action the model may ask to have its result back while consultations last.
constexpr ToolRecord action(std::string_view name, std::string_view description,
                            Json (*arguments)(const ToolCatalog&),
                            Result<AgentDecision> (*decide)(const ToolCall&)) {
  // Designated initialisers must follow the order in which `ToolRecord` declares its fields. Those
  // not named, here `offered` and `withdrawn` among them, keep their defaults.
  return {.name = name,
          .description = description,
          .arguments = arguments,
          .confirmation = Confirmation::Dispatched,
          .kept_after_read_limit = false,
          .continues = true,
          .decide = decide};
}

// A read-only tool: offered only along with the consultations and subject to the read access
// setting instead of the confirmation of an action.
constexpr ToolRecord consultation(std::string_view name, std::string_view description,
                                  Json (*arguments)(const ToolCatalog&),
                                  Result<AgentDecision> (*decide)(const ToolCall&)) {
  return {.name = name,
          .description = description,
          .arguments = arguments,
          .offered = Offered::WithConsultations,
          .confirmation = Confirmation::ReadAccess,
          .decide = decide};
}

// The order of the entries is the order in which the model sees the tools. The size must equal the
// number of entries: one too small does not compile, and one too large adds empty records at the
// end. A record uses `describe` when its text depends on the catalogue, as the saved commands do.
const std::array<ToolRecord, 11> kCatalogTools{{
    action("buscar_archivos_grandes",
           "Busca los archivos que más espacio ocupan en la carpeta activa (incluidas sus "
           "subcarpetas) y los ordena de mayor a menor tamaño.",
           large_files_arguments, decide_large_files),
    action("revisar_cambios_git",
           "Muestra el estado de Git de la carpeta activa: cambios preparados, cambios "
           "pendientes y archivos nuevos.",
           git_status_arguments,
           [](const ToolCall&) -> Result<AgentDecision> {
             // There are no arguments to read, so a lambda without captures, which converts to the
             // function pointer, is enough.
             return decision::Run{Action::git_status()};
           }),
    action("ver_scripts",
           "Lista los scripts definidos en el package.json del proyecto y el gestor de paquetes "
           "detectado.",
           list_scripts_arguments,
           [](const ToolCall&) -> Result<AgentDecision> {
             return decision::Run{Action::list_scripts()};
           }),
    {.name = "ejecutar_script",
     .description =
         "Propone ejecutar un script existente del package.json. Tevask pedirá confirmación "
         "al usuario antes de ejecutarlo.",
     .arguments = run_script_arguments,
     .offered = Offered::WithScripts,
     .withdrawn = Withdrawn::CommandsUsed,
     .confirmation = Confirmation::Dispatched,
     .decide = decide_run_script},
    {.name = "ejecutar_comando_guardado",
     .description = {},  // it names the saved commands it offers
     .arguments = saved_command_arguments,
     .describe = saved_commands_description,
     .offered = Offered::WithCommands,
     .withdrawn = Withdrawn::CommandsUsed,
     .confirmation = Confirmation::Dispatched,
     .decide = decide_saved_command},
    {.name = "proponer_comando",
     .description =
         "Propone un comando de terminal para ejecutarlo en la carpeta activa. Tevask se lo "
         "enseña al usuario y solo lo ejecuta si lo confirma.",
     .arguments = propose_arguments,
     .withdrawn = Withdrawn::CommandsUsed,
     .confirmation = Confirmation::Dispatched,
     .decide = decide_propose},
    consultation("listar_archivos",
                 "Consulta los nombres y tamaños de los archivos de una carpeta (solo lectura). El "
                 "resultado llega en la siguiente petición.",
                 list_files_arguments, decide_list_files),
    consultation(
        "buscar_carpetas",
        "Busca en el equipo carpetas por su nombre (p. ej. un proyecto que el usuario "
        "menciona y no está en la carpeta activa) y devuelve sus rutas completas, marcando "
        "las que son repositorios de Git o proyectos Node. Solo lectura.",
        find_folders_arguments, decide_find_folders),
    consultation(
        "ver_archivo",
        "Consulta el principio (unas 60 líneas) de un archivo de texto de la carpeta activa "
        "(solo lectura).",
        view_file_arguments, decide_view_file),
    {.name = "pedir_aclaracion",
     .description =
         "Pide una aclaración solo cuando falta algo que no puedes averiguar tú (buscando o "
         "con un comando) o hay varias opciones y debe decidir el usuario.",
     .arguments = clarify_arguments,
     .withdrawn = Withdrawn::QuestionsUsed,
     .decide = decide_clarify},
    {.name = "fuera_de_catalogo",
     .description = "Indica que la petición no corresponde a ninguna acción disponible.",
     .arguments = out_of_catalog_arguments,
     .decide = decide_out_of_catalog},
}};

}  // namespace

// `used` counts the reads already done, so with 3 allowed the answer is true for 0, 1 and 2 and
// false from 3 on. An option of 0 turns consultations off, and so does `Never` whatever the
// counts.
bool consultations_available(settings::AiReadAccess access, std::uint64_t used,
                             std::uint64_t reads) {
  return access != settings::AiReadAccess::Never && used < reads;
}

Json json_string_array(std::span<const std::string> texts) {
  // Starting from an array makes an empty list come out as `[]`; a default `Json` would be null.
  Json out = Json::array();
  for (const auto& text : texts) out.push_back(text);
  return out;
}

// The names are copied, so the result does not depend on the tools staying alive.
std::vector<std::string> tool_names(std::span<const ai::AiTool> tools) {
  std::vector<std::string> out;
  out.reserve(tools.size());
  for (const auto& tool : tools) out.push_back(tool.name);
  return out;
}

ToolCatalog catalog_tools(std::vector<std::string> scripts, std::vector<OfferedCommand> commands,
                          bool read_tools) {
  // The lists are moved in before anything is built. From here on only `out.scripts` and
  // `out.commands` may be read, because the parameters have been moved from.
  ToolCatalog out{{}, std::move(scripts), std::move(commands)};
  const agent::OfferContext context{.scripts = !out.scripts.empty(),
                                    .commands = !out.commands.empty(),
                                    .consultations = read_tools};
  // `out` is passed to `definition` while its `tools` are still growing. That works because the
  // schema and description functions of the table read only the scripts and commands, which no
  // longer change.
  for (const auto& record : kCatalogTools)
    if (agent::is_offered(record, context)) out.tools.push_back(agent::definition(record, out));
  return out;
}

// The span points at the constant table, which lives as long as the program, so callers may keep
// it.
std::span<const ToolRecord> catalog_tool_records() {
  return kCatalogTools;
}

}  // namespace tevask::catalog
