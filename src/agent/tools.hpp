// What the agent's native tools share: the builder of their definitions, the check of a call
// against the schema it was offered with, and the records of the task's own tools (its end,
// its plan and its answer), which the engine carries out.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "agent/tool.hpp"
#include "ai/request.hpp"

namespace tevask::agent {

// The schema of these arguments: `pasos` is an array of texts, `actual` and `linea` are
// integers, every other argument a text; all are required and no other property is allowed.
[[nodiscard]] Json native_arguments(std::span<const std::string_view> args);
// A definition with that schema, appended to `list`.
void tool_schema(std::vector<ai::AiTool>& list, std::string_view name, std::string_view description,
                 std::span<const std::string_view> args);

// A call checked against the schema it was offered with (no other argument, each of its type
// and within its bounds) becomes a `decision::Tool`.
[[nodiscard]] Result<AgentDecision> decide_native(const ToolCall& call);

// "tarea_terminada", "planificar" and "responder", in offering order.
[[nodiscard]] std::span<const ToolRecord> task_tool_records();

}  // namespace tevask::agent
