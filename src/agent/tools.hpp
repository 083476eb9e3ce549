// The agent's native tools as the model is offered them: one builder that turns a name, a
// description and argument names into a definition with its JSON schema, and the ten tools in
// the order the agent step appends them after the catalogue.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "ai/request.hpp"

namespace tevask::agent {

// When the agent step offers a tool.
enum class Offered : std::uint8_t {
  Always,
  WithConsultations,  // while consultations are available (the catalogue's read tools)
  WithWeb,            // while the `web` option is on
  WithMcp,            // while `mcpUrl` is not empty
};

struct NativeTool {
  std::string_view name;
  std::span<const std::string_view> args;
  std::string_view description;
  Offered offered;
};

// Appends one definition: `pasos` is an array of texts, `actual` and `linea` are integers,
// every other argument a text; all are required and no other property is allowed.
void tool_schema(std::vector<ai::AiTool>& list, std::string_view name, std::string_view description,
                 std::span<const std::string_view> args);

// The ten native tools, in offering order.
[[nodiscard]] std::span<const NativeTool> native_tools();

}  // namespace tevask::agent
