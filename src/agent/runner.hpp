// The one entry by which a tool call of the agent runs: the proposal that names what it will
// touch, and the runner that carries out exactly that proposal.
#pragma once

#include <string>
#include <string_view>

#include "activities/task.hpp"
#include "agent/file_tools.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "settings/records.hpp"

namespace tevask::agent {

// The proposal of a tool call that runs on its own: the name and arguments unchanged, and as
// destination what the call will touch, as the tool's record names it (a page's address, the
// search endpoint, the MCP server), else `folder`, the activity's working folder.
[[nodiscard]] activities::Proposal remote_tool_proposal(std::string_view name, const Json& args,
                                                        std::string_view folder,
                                                        const settings::Options& options);

// Runs the proposal as its tool's record says: the file tools on a worker of the blocking pool
// in the destination folder, the remote tools against the destination. The value is the result
// text, the error the error text; both go to the model. A failure of the worker itself comes
// back as an error text.
// Blocks until the tool is done: call it from a task, never from the page's thread.
// `approval`: whether the user approved this call (the file tools read some files only then).
[[nodiscard]] Result<std::string> run_agent_tool(const activities::Proposal& proposal,
                                                 Approval approval = Approval::Given);

}  // namespace tevask::agent
