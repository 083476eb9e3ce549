/*
 * Turns one reply of the model into a decision the agent can act on, or into a Spanish error text
 * saying why it was refused. validate_tool_call settles plain text replies itself; for a tool call
 * it normalises name and arguments, requires the tool to be in the catalog, then tries
 * catalogue_tool, whose rules are written by hand per tool, and falls back to generic_tool, which
 * checks the arguments against the tool's own schema. Nothing here runs an action or keeps state
 * between calls. The argument helpers return views into the arguments, so texts are copied before
 * they go into a decision.
 */
#include "engine/validation.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "ai/http.hpp"
#include "base/overloaded.hpp"
#include "base/text.hpp"
#include "policy/command_text.hpp"

namespace tevask::engine {
namespace {

using activities::Action;
using activities::ReadTool;
using ai::truncate_chars;

constexpr std::size_t kMaxArgumentsBytes = 64000;
// How much of a value of the model a rejection repeats.
constexpr std::size_t kQuotedChars = 300;

std::string shown_value(std::string_view value) {
  return truncate_chars(value, kQuotedChars);
}

// A double with no fraction as all its decimal digits ("-2", "1000000000000000000000").
std::string whole_decimal(double d) {
  // The largest double has 309 digits before the point, so 400 characters hold any finite value
  // with its sign.
  char buf[400];
  // Adding 0.0 turns -0.0 into 0.0, so a negative zero prints as "0" and not "-0".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d + 0.0, std::chars_format::fixed, 0);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// A text argument: the string's value, or the empty text for anything else or nothing.
std::string_view text_arg(const Json& args, std::string_view key) {
  // The view borrows from `args` and is good only while that object lives unchanged. A value of
  // the wrong type reads as absent, so callers cannot tell the two apart.
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return {};
  return it->get_ref<const std::string&>();
}

std::string_view trimmed_arg(const Json& args, std::string_view key) {
  return text::trim(text_arg(args, key));
}

// A number the model wrote as a JSON number or as text. Integers stay integers, so no large
// value is rounded on its way to the range check.
struct Number {
  // The unsigned form comes only from JSON numbers; text becomes a signed integer or, when it does
  // not fit one or has a fraction or exponent, a double.
  std::variant<std::int64_t, std::uint64_t, double> value;
};

// The decimal forms a person writes: a sign, digits, a fraction, an exponent. No "inf", "nan",
// hexadecimal or digit separators, which a general parser would take.
bool is_decimal(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Digits are counted across both sides of the point, so "5." and ".5" pass while "." and a bare
  // sign do not.
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == s.size();
}

std::optional<Number> parse_number(std::string_view s) {
  if (!is_decimal(s)) return std::nullopt;
  // from_chars takes a minus but no plus, so the plus is cut off first. `front` is valid because
  // is_decimal has refused empty text.
  std::string_view unsigned_part = s.front() == '+' ? s.substr(1) : s;
  std::int64_t whole = 0;
  auto [end, ec] =
      std::from_chars(unsigned_part.data(), unsigned_part.data() + unsigned_part.size(), whole);
  // The whole text must be consumed: for "12.0" or "1e3" the integer parse stops early, at 12 or
  // 1, and the value is read again below as a double. A whole number past the signed 64-bit range
  // also goes there.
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

std::optional<Number> json_number(const Json& v) {
  // Asked before is_number_integer, which is true for unsigned values as well; reading those as
  // signed would turn the largest ones negative.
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

// An absent or null limit means 10. A number in text form counts too, so 20, 20.0 and " 20 " all
// give 20, while 2.5 and "veinte" are refused with different messages.
Result<std::uint32_t> large_files_limit(const Json& args) {
  auto it = args.find("limite");
  if (it == args.end() || it->is_null()) return 10;
  const std::string shown = shown_value(json::dump(*it));
  auto number = json_number(*it);
  if (!number) return fail("El límite «" + shown + "» no es un número.");
  constexpr std::int64_t kMax = 500;
  // Each form is compared in its own type, so no value is narrowed before it is known to lie in
  // 1–500.
  return std::visit(Overloaded{
                        [&](std::int64_t n) -> Result<std::uint32_t> {
                          if (n < 1 || n > kMax)
                            return fail("El límite " + std::to_string(n) +
                                        " está fuera del rango permitido (1–500).");
                          return static_cast<std::uint32_t>(n);
                        },
                        [&](std::uint64_t n) -> Result<std::uint32_t> {
                          if (n < 1 || n > static_cast<std::uint64_t>(kMax))
                            return fail("El límite " + std::to_string(n) +
                                        " está fuera del rango permitido (1–500).");
                          return static_cast<std::uint32_t>(n);
                        },
                        [&](double d) -> Result<std::uint32_t> {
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

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && text::ascii_lower(a) == text::ascii_lower(b);
}

bool has_slash(std::string_view s) {
  return s.find_first_of("/\\") != std::string_view::npos;
}

Result<AgentDecision> run_script(const catalog::ToolCatalog& catalog, const Json& args) {
  std::string_view name = trimmed_arg(args, "nombre");
  if (name.empty()) return fail("Falta el nombre del script.");
  // Exact matches are sought over the whole list before case is ignored: with "Build" listed ahead
  // of "build", asking for "build" gets the second. Either way the action carries the catalog's
  // spelling, not the model's.
  for (const auto& script : catalog.scripts)
    if (script == name) return decision::Run{Action::run_script(script)};
  for (const auto& script : catalog.scripts)
    if (equal_ascii_nocase(script, name)) return decision::Run{Action::run_script(script)};
  return fail("El script «" + shown_value(name) + "» no existe en package.json.");
}

Result<AgentDecision> run_saved_command(const catalog::ToolCatalog& catalog, const Json& args) {
  std::string_view id = trimmed_arg(args, "id");
  for (const auto& command : catalog.commands)
    if (command.id == id) return decision::Run{Action::run_command(command.id, command.title, "")};
  return fail("El comando guardado «" + shown_value(id) + "» no existe.");
}

Result<AgentDecision> propose(const Json& args) {
  auto command = policy::validate_proposed_command(text_arg(args, "comando"));
  if (!command) return fail(std::move(command.error()));
  std::string_view title = trimmed_arg(args, "titulo");
  decision::Propose p;
  // The command stands in for a missing title, so the title must be built before the command is
  // moved out below.
  p.title = title.empty() ? truncate_chars(*command, 60) : truncate_chars(title, 60);
  p.explanation = truncate_chars(trimmed_arg(args, "explicacion"), 400);
  p.command = std::move(*command);
  auto flag = args.find("delicado");
  p.delicate = flag != args.end() && flag->is_boolean() && flag->get<bool>();
  return p;
}

Result<AgentDecision> list_files(const Json& args) {
  std::optional<std::string> pattern;
  // A pattern that is blank or not a text counts as no pattern; one with a slash or over 60
  // characters is refused. The folder below is cut to 300 characters instead of being refused.
  if (auto it = args.find("patron"); it != args.end() && it->is_string()) {
    std::string_view p = text::trim(it->get_ref<const std::string&>());
    if (!p.empty()) {
      if (has_slash(p) || text::char_count(p) > 60) return fail("El patrón no es válido.");
      pattern = std::string(p);
    }
  }
  return decision::Read{
      ReadTool::list(truncate_chars(trimmed_arg(args, "carpeta"), 300), std::move(pattern))};
}

Result<AgentDecision> find_folders(const Json& args) {
  std::string_view name = trimmed_arg(args, "nombre");
  std::size_t chars = text::char_count(name);
  if (chars < 2 || chars > 80 || has_slash(name))
    return fail("El nombre de carpeta que buscar no es válido.");
  return decision::Read{ReadTool::find_dirs(std::string(name))};
}

// The catalogue's own tools; none when `name` is another tool.
std::optional<Result<AgentDecision>> catalogue_tool(const catalog::ToolCatalog& catalog,
                                                    std::string_view name, const Json& args) {
  // The two levels of the result differ: an empty optional sends the caller on to generic_tool,
  // while a failure inside it means the tool was recognised but its arguments were not acceptable,
  // and ends the validation.
  if (name == "ver_scripts") return decision::Run{Action::list_scripts()};
  if (name == "revisar_cambios_git") return decision::Run{Action::git_status()};
  if (name == "buscar_archivos_grandes") {
    auto limit = large_files_limit(args);
    if (!limit) return fail(std::move(limit.error()));
    return decision::Run{Action::large_files(*limit, true)};
  }
  if (name == "ejecutar_script") return run_script(catalog, args);
  if (name == "ejecutar_comando_guardado") return run_saved_command(catalog, args);
  if (name == "ver_archivo") {
    std::string_view path = trimmed_arg(args, "ruta");
    if (path.empty()) return fail("Falta la ruta del archivo.");
    return decision::Read{ReadTool::view(truncate_chars(path, 300))};
  }
  if (name == "listar_archivos") return list_files(args);
  if (name == "buscar_carpetas") return find_folders(args);
  if (name == "tarea_terminada") {
    std::string_view summary = trimmed_arg(args, "resumen");
    return decision::Finish{summary.empty() ? "Hecho." : truncate_chars(summary, 1500)};
  }
  if (name == "proponer_comando") return propose(args);
  if (name == "pedir_aclaracion") {
    std::string_view question = trimmed_arg(args, "pregunta");
    if (question.empty()) return fail("La aclaración llegó vacía.");
    return decision::Clarify{truncate_chars(question, 400)};
  }
  if (name == "fuera_de_catalogo") {
    std::string_view reason = trimmed_arg(args, "motivo");
    return decision::OutOfCatalog{reason.empty()
                                      ? "Esa petición no corresponde a ninguna acción disponible."
                                      : truncate_chars(reason, 400)};
  }
  return std::nullopt;
}

bool matches_type(std::string_view property, const Json& schema, const Json& value) {
  // A schema with no readable type leaves this empty; then, as with any type other than integer
  // and array, the value is checked as text.
  std::string_view type;
  if (schema.is_object())
    if (auto t = schema.find("type"); t != schema.end() && t->is_string())
      type = t->get_ref<const std::string&>();
  // For unsigned values the subtraction folds both bounds into one comparison: 0 wraps to the
  // largest value and fails, 1 becomes 0 and 1000000 becomes 999999, so exactly 1 to 1000000 pass.
  if (type == "integer") {
    // Integers only, compared without conversion: 3.0 and 2^64 - 1 both fail.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() - 1 < 1'000'000;
    if (value.is_number_integer()) {
      auto n = value.get<std::int64_t>();
      return n >= 1 && n <= 1'000'000;
    }
    return false;
  }
  if (type == "array") {
    // One to twelve items, each a text of at most 299 bytes that is not blank; one bad item fails
    // the whole list.
    if (!value.is_array() || value.empty() || value.size() > 12) return false;
    for (const auto& item : value) {
      if (!item.is_string()) return false;
      const auto& s = item.get_ref<const std::string&>();
      if (s.size() > 299 || text::trim(s).empty()) return false;
    }
    return true;
  }
  if (!value.is_string()) return false;
  return !value.get_ref<const std::string&>().empty() || property == "despues" ||
         property == "contenido";
}

// Accepts arguments only when their keys are exactly those of the schema: the first loop refuses
// extras, the second refuses gaps. Every declared property is therefore mandatory, whatever else
// the schema says about it.
Result<AgentDecision> generic_tool(const ai::AiTool& tool, std::string name, const Json& args) {
  if (json::dump(args).size() > kMaxArgumentsBytes) return fail("Solicitud demasiado grande.");
  const Json* properties = nullptr;
  if (tool.parameters.is_object())
    if (auto p = tool.parameters.find("properties"); p != tool.parameters.end() && p->is_object())
      properties = &*p;
  if (!properties) return fail("Esquema de herramienta inválido.");
  for (const auto& [key, value] : args.items())
    if (!properties->contains(key)) return fail("Argumento inesperado.");
  for (const auto& [key, schema] : properties->items()) {
    auto it = args.find(key);
    if (it == args.end() || !matches_type(key, schema, *it))
      return fail("Parámetro inválido en " + name + ": " + key);
  }
  if (name == "planificar") {
    // Both are checked above when the schema declares them; a schema that does not is not
    // the plan tool this rule is about.
    auto steps = args.find("pasos");
    auto current = args.find("actual");
    // The test for a positive value comes before the conversion because a negative one would wrap
    // to a huge unsigned number. With three steps, 3 passes and 4 is refused.
    if (steps != args.end() && steps->is_array() && current != args.end() &&
        current->is_number_integer() && (current->is_number_unsigned() || *current > 0) &&
        current->get<std::uint64_t>() > static_cast<std::uint64_t>(steps->size()))
      return fail("Paso fuera del plan.");
  }
  return decision::Tool{std::move(name), args};
}

}  // namespace

Result<AgentDecision> validate_tool_call(const catalog::ToolCatalog& catalog,
                                         const ai::AiReply& reply) {
  if (const auto* text_reply = std::get_if<ai::TextReply>(&reply)) {
    std::string_view text = text::trim(text_reply->text);
    if (text.empty()) return fail("El modelo no devolvió ninguna acción.");
    // Plain text ends the task when the catalog offers the finishing tool; otherwise it is passed
    // on as a question.
    for (const auto& tool : catalog.tools)
      if (tool.name == "tarea_terminada") return decision::Finish{truncate_chars(text, 1500)};
    return decision::Clarify{truncate_chars(text, 400)};
  }
  const auto& call = std::get<ai::ToolReply>(reply);
  std::string name = text::ascii_lower(call.name);
  const Json args = call.arguments.is_null() ? Json::object() : call.arguments;
  if (!args.is_object())
    return fail("Los argumentos de «" + shown_value(name) +
                "» no son un objeto: " + shown_value(json::dump(args)));
  const ai::AiTool* offered = nullptr;
  // A name known to catalogue_tool is still refused unless this catalog offers it, so the lookup
  // has to come before the dispatch.
  for (const auto& tool : catalog.tools)
    if (tool.name == name) {
      offered = &tool;
      break;
    }
  if (!offered) return fail("La acción «" + shown_value(name) + "» no existe en el catálogo.");
  if (auto own = catalogue_tool(catalog, name, args)) return std::move(*own);
  return generic_tool(*offered, std::move(name), args);
}

std::uint64_t model_call_limit(std::uint64_t commands, std::uint64_t reads) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // The first test also guards the second, whose subtraction would wrap if `commands` were larger
  // than kMax - 24. Past the range the limit stays at the maximum instead of wrapping to a small
  // one; 10 commands and 20 reads give 54.
  if (commands > kMax - 24 || reads > kMax - 24 - commands) return kMax;
  return commands + reads + 24;
}

}  // namespace tevask::engine
