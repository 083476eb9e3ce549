#include "agent/tools.hpp"

#include <array>
#include <string>

#include "ai/http.hpp"
#include "base/text.hpp"

namespace tevask::agent {

namespace {

constexpr std::size_t kMaxArgumentsBytes = 64000;

Json property(std::string_view arg) {
  if (arg == "pasos") {
    Json p = Json::object();
    p["type"] = "array";
    p["items"] = Json{{"type", "string"}};
    return p;
  }
  return Json{{"type", arg == "actual" || arg == "linea" ? "integer" : "string"}};
}

bool matches_type(std::string_view property, const Json& schema, const Json& value) {
  std::string_view type;
  if (schema.is_object())
    if (auto t = schema.find("type"); t != schema.end() && t->is_string())
      type = t->get_ref<const std::string&>();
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

// The end of the task ------------------------------------------------------------------------

Json finish_arguments(const catalog::ToolCatalog&) {
  Json params = Json::object();
  params["type"] = "object";
  Json props = Json::object();
  props["resumen"] = Json{{"type", "string"}, {"description", "Resultado breve en español."}};
  props["evidencia"] =
      Json{{"type", "string"},
           {"description",
            "Qué comprobaste y qué resultado observaste. Obligatorio para planes y ediciones."}};
  props["completa"] =
      Json{{"type", "boolean"}, {"description", "Falso si el objetivo no se cumplió."}};
  params["properties"] = std::move(props);
  params["required"] = Json::array({"resumen"});
  params["additionalProperties"] = false;
  return params;
}

Result<AgentDecision> decide_finish(const ToolCall& call) {
  std::string_view summary = trimmed_arg(call.arguments, "resumen");
  return decision::Finish{summary.empty() ? "Hecho." : ai::truncate_chars(summary, 1500)};
}

// A plain answer while the task may end is taken as its end.
AgentDecision finish_from_text(std::string_view text) {
  return decision::Finish{ai::truncate_chars(text, 1500)};
}

// The plan ------------------------------------------------------------------------------------

constexpr std::array<std::string_view, 2> kPlanArgs{"pasos", "actual"};

Json plan_arguments(const catalog::ToolCatalog&) {
  return native_arguments(kPlanArgs);
}

Result<AgentDecision> decide_plan(const ToolCall& call) {
  auto checked = decide_native(call);
  if (!checked) return checked;
  const Json& args = call.arguments;
  // Both are checked above when the schema declares them; a schema that does not is not the
  // plan tool this rule is about.
  auto steps = args.find("pasos");
  auto current = args.find("actual");
  if (steps != args.end() && steps->is_array() && current != args.end() &&
      current->is_number_integer() && (current->is_number_unsigned() || *current > 0) &&
      current->get<std::uint64_t>() > static_cast<std::uint64_t>(steps->size()))
    return fail("Paso fuera del plan.");
  decision::Plan plan;
  if (steps != args.end() && steps->is_array())
    for (const auto& p : *steps)
      if (p.is_string()) plan.steps.push_back(p.get<std::string>());
  if (current != args.end()) {
    if (current->is_number_unsigned())
      plan.current = current->get<std::uint64_t>();
    else if (current->is_number_integer() && current->get<std::int64_t>() >= 0)
      plan.current = static_cast<std::uint64_t>(current->get<std::int64_t>());
  }
  return plan;
}

// The answer ----------------------------------------------------------------------------------

constexpr std::array<std::string_view, 1> kAnswerArgs{"respuesta"};

Json answer_arguments(const catalog::ToolCatalog&) {
  return native_arguments(kAnswerArgs);
}

Result<AgentDecision> decide_answer(const ToolCall& call) {
  auto checked = decide_native(call);
  if (!checked) return checked;
  return decision::Answer{std::string(text_arg(call.arguments, "respuesta"))};
}

const std::array<ToolRecord, 3> kTaskTools{{
    {.name = "tarea_terminada",
     .description = "Da la tarea por terminada (hecha o imposible) cuando ya no hace falta "
                    "ningún comando más.",
     .arguments = finish_arguments,
     .offered = Offered::WithHistory,
     .decide = decide_finish,
     .decide_text = finish_from_text},
    {.name = "planificar",
     .description = "Crea o actualiza el plan de una tarea compuesta. Envía todos los pasos y el "
                    "número actual desde 1.",
     .arguments = plan_arguments,
     .decide = decide_plan},
    {.name = "responder",
     .description = "Contesta una pregunta informativa sin ejecutar acciones. Nunca declares "
                    "cambios con esta herramienta.",
     .arguments = answer_arguments,
     .withdrawn = Withdrawn::TaskUnderWay,
     .decide = decide_answer},
}};

}  // namespace

Json native_arguments(std::span<const std::string_view> args) {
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
  return parameters;
}

void tool_schema(std::vector<ai::AiTool>& list, std::string_view name, std::string_view description,
                 std::span<const std::string_view> args) {
  list.push_back({std::string(name), std::string(description), native_arguments(args)});
}

Result<AgentDecision> decide_native(const ToolCall& call) {
  const Json& args = call.arguments;
  if (json::dump(args).size() > kMaxArgumentsBytes) return fail("Solicitud demasiado grande.");
  const Json& parameters = call.offered.parameters;
  const Json* properties = nullptr;
  if (parameters.is_object())
    if (auto p = parameters.find("properties"); p != parameters.end() && p->is_object())
      properties = &*p;
  if (!properties) return fail("Esquema de herramienta inválido.");
  for (const auto& [key, value] : args.items())
    if (!properties->contains(key)) return fail("Argumento inesperado.");
  for (const auto& [key, schema] : properties->items()) {
    auto it = args.find(key);
    if (it == args.end() || !matches_type(key, schema, *it))
      return fail("Parámetro inválido en " + call.name + ": " + key);
  }
  return decision::Tool{call.name, args};
}

std::span<const ToolRecord> task_tool_records() {
  return kTaskTools;
}

}  // namespace tevask::agent
