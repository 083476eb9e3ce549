// One record per tool the agent may call: its definition, when a step offers it, how a call
// of it is confirmed and run, what the call touches and whether it is still permitted, the
// label of its result, and the decision its answer becomes. The file that implements a tool
// declares its record; every part of the engine that treats a tool asks the record, found by
// name, so no tool's name is compared anywhere else.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "activities/action.hpp"
#include "activities/dialogue.hpp"
#include "activities/task.hpp"
#include "ai/request.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "catalog/tool_catalog.hpp"
#include "settings/records.hpp"

namespace tevask::agent {

// What one answer of the model becomes once its tool's record has checked it.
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
struct Plan {
  std::vector<std::string> steps;
  std::uint64_t current = 1;  // counted from 1
  bool operator==(const Plan&) const = default;
};
struct Answer {
  std::string text;
  bool operator==(const Answer&) const = default;
};
// A call that runs as a proposal of its own (the file and remote tools), its arguments as they
// came (an empty object for none).
struct Tool {
  std::string name;  // lower-cased
  Json arguments;
  bool operator==(const Tool&) const = default;
};

}  // namespace decision

using AgentDecision = std::variant<decision::Run, decision::Clarify, decision::OutOfCatalog,
                                   decision::Propose, decision::Read, decision::Finish,
                                   decision::Plan, decision::Answer, decision::Tool>;

// When a step offers the tool.
enum class Offered : std::uint8_t {
  Always,
  WithScripts,        // the project has package scripts to offer
  WithCommands,       // saved commands are visible in the folder
  WithConsultations,  // consultations are still available to the task
  WithHistory,        // the task has run a command or made a read
  WithWeb,            // the `web` option is on
  WithMcp,            // `mcpUrl` is not empty
};

// When a step stops offering it although `offered` holds.
enum class Withdrawn : std::uint8_t {
  Never,
  CommandsUsed,   // the task has used its commands
  QuestionsUsed,  // the task has asked its questions
  TaskUnderWay,   // the task has history or a plan
};

// How a call of it is confirmed.
enum class Confirmation : std::uint8_t {
  None,        // it acts at once: an answer, a plan, a question, the end of the task
  Dispatched,  // its action or command goes through the dispatch, by the autonomy setting
  ReadAccess,  // a consultation of the folder, which waits when the read access says to ask
  Approval,    // its proposal waits for the user's approval
  // Runs at once when reads are allowed and the working folder is the activity's own; else
  // its proposal waits for the approval.
  ApprovalUnlessReadAllowed,
};

// Whether the user approved the call. A regular file with more than one link may be another
// name of a file kept elsewhere (a secret linked into the folder), so without approval the
// file tools neither read nor search it.
enum class Approval : bool { None, Given };

// One call as the validation hands it to the record.
struct ToolCall {
  const catalog::ToolCatalog& catalog;  // what the step offered, with the lists behind it
  const ai::AiTool& offered;            // this tool's definition as it was offered
  const std::string& name;              // lower-cased
  const Json& arguments;                // an object
};

struct ToolRecord {
  std::string_view name;
  // What the model reads of it, and the JSON schema of its arguments; catalogue tools build
  // theirs from the step's lists, and one describes itself by them.
  std::string_view description;
  Json (*arguments)(const catalog::ToolCatalog& lists) = nullptr;
  std::string (*describe)(const catalog::ToolCatalog& lists) = nullptr;
  Offered offered = Offered::Always;
  Withdrawn withdrawn = Withdrawn::Never;
  Confirmation confirmation = Confirmation::None;
  // Still offered once the task's consultations are used up.
  bool kept_after_read_limit = true;
  // Takes `continuar` while consultations are offered: its result then goes back to the task.
  bool continues = false;
  // Its result came from outside the machine: the task's later commands are confirmed.
  bool reaches_outside = false;
  // It may change files or a server's state: the task's end needs evidence.
  bool changes = false;

  // The decision a call becomes, or the sentence saying why the call cannot be used.
  Result<AgentDecision> (*decide)(const ToolCall& call) = nullptr;
  // The decision a plain text answer becomes while the tool is offered; none: a question.
  AgentDecision (*decide_text)(std::string_view text) = nullptr;

  // What a proposal of the call touches; none: the activity's working folder.
  std::string (*destination)(const Json& args, const settings::Options& options) = nullptr;
  // Whether the settings still permit the approved proposal; none: while the AI may read.
  bool (*permitted)(const settings::Settings& settings,
                    const activities::Proposal& proposal) = nullptr;
  // Carries out exactly the proposal; blocks until done. The error is the model's error text.
  Result<std::string> (*run)(const activities::Proposal& proposal, Approval approval) = nullptr;
  // The first line of the observation a successful run gives the model; none: empty.
  std::string (*label)(const activities::Proposal& proposal) = nullptr;
};

// What decides whether a step offers a tool.
struct OfferContext {
  bool scripts = false;        // package scripts to offer
  bool commands = false;       // saved commands to offer
  bool consultations = false;  // consultations still available
  bool history = false;        // a run or a read step
  bool web = false;            // the `web` option
  bool mcp = false;            // an MCP server is configured
};
[[nodiscard]] bool is_offered(const ToolRecord& tool, const OfferContext& context);

// The definition the model is offered: the record's name, description and argument schema.
[[nodiscard]] ai::AiTool definition(const ToolRecord& tool, const catalog::ToolCatalog& lists);

// Every record, in the order a step offers the tools.
[[nodiscard]] std::span<const ToolRecord> tool_records();
// The record of the tool of exactly that name; none for any other name.
[[nodiscard]] const ToolRecord* find_tool(std::string_view name);

// Whatever `work` throws ends as its error text ("La herramienta terminó de forma anormal: …"):
// nothing a tool does may cross into the agent step.
[[nodiscard]] Result<std::string> guarded(const std::function<Result<std::string>()>& work);

// The member's text when `args` is an object and the member a string; else the empty text.
[[nodiscard]] std::string_view text_arg(const Json& args, std::string_view key);
// The same, trimmed.
[[nodiscard]] std::string_view trimmed_arg(const Json& args, std::string_view key);
// The member as compact JSON, invalid UTF-8 replaced; "null" when it is missing.
[[nodiscard]] std::string arg_as_json(const Json& args, std::string_view key);

}  // namespace tevask::agent
