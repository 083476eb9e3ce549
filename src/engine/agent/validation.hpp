// What one answer of the model becomes: a decision the agent step can apply, or one Spanish
// sentence saying why the answer cannot be used. Nothing here changes any state.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "activities/action.hpp"
#include "activities/dialogue.hpp"
#include "ai/request.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "catalog/tool_catalog.hpp"

namespace tevask::engine {

namespace decision {

struct Run {
  activities::Action action;
  bool operator==(const Run&) const = default;
};
struct Clarify {
  std::string question;
  bool operator==(const Clarify&) const = default;
};
struct OutOfCatalog {
  std::string reason;
  bool operator==(const OutOfCatalog&) const = default;
};
struct Propose {
  std::string title;
  std::string command;  // one line, through the command checks
  std::string explanation;
  bool delicate = false;  // the model's own flag; the step adds the risk verdict to it
  bool operator==(const Propose&) const = default;
};
struct Read {
  activities::ReadTool tool;
  bool operator==(const Read&) const = default;
};
struct Finish {
  std::string summary;
  bool operator==(const Finish&) const = default;
};
// Any other offered tool, its arguments as they came (an empty object for none).
struct Tool {
  std::string name;  // lower-cased
  Json arguments;
  bool operator==(const Tool&) const = default;
};

}  // namespace decision

using AgentDecision =
    std::variant<decision::Run, decision::Clarify, decision::OutOfCatalog, decision::Propose,
                 decision::Read, decision::Finish, decision::Tool>;

// The one check of the model's answer, right after it arrives. A rejection is the sentence the
// failed activity shows; values of the model quoted in it are cut, so a huge answer cannot
// become a huge record.
[[nodiscard]] Result<AgentDecision> validate_tool_call(const catalog::ToolCatalog& catalog,
                                                       const ai::AiReply& reply);

// The model calls a task may make: `commands` + `reads` + 24, without wrapping however large
// the stored options are.
[[nodiscard]] std::uint64_t model_call_limit(std::uint64_t commands, std::uint64_t reads);

}  // namespace tevask::engine
