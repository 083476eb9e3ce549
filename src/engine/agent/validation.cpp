#include "engine/agent/validation.hpp"

#include <limits>
#include <variant>

#include "agent/tools.hpp"
#include "ai/http.hpp"
#include "base/text.hpp"
#include "policy/command_text.hpp"

namespace tevask::engine {
namespace {

using ai::truncate_chars;

// How much of a value of the model a rejection repeats.
constexpr std::size_t kQuotedChars = 300;

std::string shown_value(std::string_view value) {
  return truncate_chars(value, kQuotedChars);
}

// A proposal's command goes through the command-text rules, which the catalogue cannot apply
// itself; a blank title takes the command's text.
Result<AgentDecision> complete_proposal(decision::Propose p) {
  auto command = policy::validate_proposed_command(p.command);
  if (!command) return fail(std::move(command.error()));
  if (p.title.empty()) p.title = truncate_chars(*command, 60);
  p.command = std::move(*command);
  return p;
}

}  // namespace

Result<AgentDecision> validate_tool_call(const catalog::ToolCatalog& catalog,
                                         const ai::AiReply& reply) {
  if (const auto* text_reply = std::get_if<ai::TextReply>(&reply)) {
    std::string_view text = text::trim(text_reply->text);
    if (text.empty()) return fail("El modelo no devolvió ninguna acción.");
    for (const auto& tool : catalog.tools)
      if (const auto* record = agent::find_tool(tool.name); record && record->decide_text)
        return record->decide_text(text);
    return decision::Clarify{truncate_chars(text, 400)};
  }
  const auto& call = std::get<ai::ToolReply>(reply);
  std::string name = text::ascii_lower(call.name);
  const Json args = call.arguments.is_null() ? Json::object() : call.arguments;
  if (!args.is_object())
    return fail("Los argumentos de «" + shown_value(name) +
                "» no son un objeto: " + shown_value(json::dump(args)));
  const ai::AiTool* offered = nullptr;
  for (const auto& tool : catalog.tools)
    if (tool.name == name) {
      offered = &tool;
      break;
    }
  if (!offered) return fail("La acción «" + shown_value(name) + "» no existe en el catálogo.");
  const agent::ToolCall checked{catalog, *offered, name, args};
  // A tool offered without a record of its own is held to the schema it was offered with.
  const auto* record = agent::find_tool(name);
  auto decided = record && record->decide ? record->decide(checked) : agent::decide_native(checked);
  if (!decided) return decided;
  if (auto* proposal = std::get_if<decision::Propose>(&*decided))
    return complete_proposal(std::move(*proposal));
  return decided;
}

std::uint64_t model_call_limit(std::uint64_t commands, std::uint64_t reads) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  if (commands > kMax - 24 || reads > kMax - 24 - commands) return kMax;
  return commands + reads + 24;
}

}  // namespace tevask::engine
