/*
 * Gathers the tool records of all groups into one list and answers from it which tool has a name,
 * whether it is offered in a context and how it is described. It also holds the exception guard
 * around a tool's run and the readers of JSON arguments, which give an empty text or "null" for a
 * missing key instead of failing.
 */
#include "agent/tool.hpp"

#include <algorithm>
#include <exception>

#include "agent/file_tools.hpp"
#include "agent/remote/runner.hpp"
#include "agent/tools.hpp"
#include "base/text.hpp"
#include "catalog/catalog_tools.hpp"

namespace tevask::agent {

std::span<const ToolRecord> tool_records() {
  // In offering order: the catalogue, the task's own tools, then the file and remote tools.
  static const std::vector<ToolRecord> all = [] {
    std::vector<ToolRecord> out;
    // The order matters for lookup too: find_tool returns the first record with a name.
    for (auto part : {catalog::catalog_tool_records(), task_tool_records(), file_tool_records(),
                      remote::remote_tool_records()})
      out.insert(out.end(), part.begin(), part.end());
    return out;
  }();
  return all;
}

ai::AiTool definition(const ToolRecord& tool, const catalog::ToolCatalog& lists) {
  // A `describe` function, when set, replaces the fixed description, so the text can depend on the
  // lists.
  return {std::string(tool.name),
          tool.describe ? tool.describe(lists) : std::string(tool.description),
          tool.arguments(lists)};
}

bool is_offered(const ToolRecord& tool, const OfferContext& c) {
  switch (tool.offered) {
    case Offered::Always:
      return true;
    case Offered::WithScripts:
      return c.scripts;
    case Offered::WithCommands:
      return c.commands;
    case Offered::WithConsultations:
      return c.consultations;
    case Offered::WithHistory:
      return c.history;
    case Offered::WithWeb:
      return c.web;
    case Offered::WithMcp:
      return c.mcp;
  }
  // Reached only by a value without a case above; such a tool is not offered.
  return false;
}

const ToolRecord* find_tool(std::string_view name) {
  auto all = tool_records();
  auto it = std::ranges::find(all, name, &ToolRecord::name);
  // Points into the static list behind the span, so it outlives this call.
  return it == all.end() ? nullptr : &*it;
}

Result<std::string> guarded(const std::function<Result<std::string>()>& work) {
  auto abnormal = [](std::string_view what) {
    return fail("La herramienta terminó de forma anormal: " + std::string(what) + ".");
  };
  try {
    return work();
  } catch (const std::exception& e) {
    return abnormal(e.what());
  } catch (...) {
    // Stops what is not a std::exception, which remote::run_guarded lets through.
    return abnormal("error desconocido");
  }
}

std::string_view text_arg(const Json& args, std::string_view key) {
  if (!args.is_object()) return {};
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return {};
  // The view refers to the string inside `args`, which must outlive it and stay unchanged.
  return it->get_ref<const std::string&>();
}

std::string_view trimmed_arg(const Json& args, std::string_view key) {
  return text::trim(text_arg(args, key));
}

std::string arg_as_json(const Json& args, std::string_view key) {
  if (!args.is_object()) return "null";
  auto it = args.find(key);
  if (it == args.end()) return "null";
  // Invalid UTF-8 is replaced, where the strict handler would throw. A text keeps its JSON quotes.
  return it->dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tevask::agent
