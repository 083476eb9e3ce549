// The fixed part of what an agent step offers the model: the built-in actions, the project's
// scripts and the folder's saved commands, the command proposal, the read-only consultations,
// the clarification question and the out-of-catalogue answer, each with its JSON schema.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "agent/tool.hpp"
#include "ai/request.hpp"
#include "base/json.hpp"
#include "catalog/tool_catalog.hpp"
#include "settings/records.hpp"

namespace tevask::catalog {

// `scripts` and `commands` are kept unchanged in the result, so the model's answer is checked
// against exactly the lists its schemas were built from. An empty list leaves its tool out;
// `read_tools` adds the three consultations.
[[nodiscard]] ToolCatalog catalog_tools(std::vector<std::string> scripts,
                                        std::vector<OfferedCommand> commands, bool read_tools);

// Whether a step may offer consultations: the `read_tools` of the catalogue, and the same
// condition for the file tools, the `continuar` argument and the system text. `used` is the
// task's read steps, `reads` the per-task option.
[[nodiscard]] bool consultations_available(settings::AiReadAccess access, std::uint64_t used,
                                           std::uint64_t reads);

// The texts as a JSON array of strings, in order.
[[nodiscard]] Json json_string_array(std::span<const std::string> texts);

[[nodiscard]] std::vector<std::string> tool_names(std::span<const ai::AiTool> tools);

// The records of the catalogue's tools, in offering order.
[[nodiscard]] std::span<const agent::ToolRecord> catalog_tool_records();

}  // namespace tevask::catalog
