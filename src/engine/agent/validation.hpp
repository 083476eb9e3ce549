// What one answer of the model becomes: a decision the agent step can apply, or one Spanish
// sentence saying why the answer cannot be used. Each tool's record decides its own calls;
// nothing here changes any state.
#pragma once

#include <cstdint>

#include "agent/tool.hpp"
#include "ai/request.hpp"
#include "base/result.hpp"
#include "catalog/tool_catalog.hpp"

namespace tevask::engine {

namespace decision = agent::decision;
using agent::AgentDecision;

// The one check of the model's answer, right after it arrives: the call must name a tool that
// was offered, with an object of arguments, which that tool's record then decides. A rejection
// is the sentence the failed activity shows; values of the model quoted in it are cut, so a
// huge answer cannot become a huge record.
[[nodiscard]] Result<AgentDecision> validate_tool_call(const catalog::ToolCatalog& catalog,
                                                       const ai::AiReply& reply);

// The model calls a task may make: `commands` + `reads` + 24, without wrapping however large
// the stored options are.
[[nodiscard]] std::uint64_t model_call_limit(std::uint64_t commands, std::uint64_t reads);

}  // namespace tevask::engine
