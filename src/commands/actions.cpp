/*
 * Connects the folder and git commands of the dispatcher to the functions that do the work. Each
 * handler passes its arguments on and turns the outcome into JSON: an error is moved into the
 * failure, a value becomes the result, and success with nothing to report becomes null.
 * `register_actions` gives each handler its name, its pool and its argument names.
 */
#include "commands/actions.hpp"

#include "actions/git.hpp"
#include "actions/git_diff.hpp"
#include "app/state.hpp"
#include "base/json_writer.hpp"
#include "engine/runs/git_ops.hpp"
#include "project/blocks.hpp"
#include "project/branches.hpp"
#include "project/commit_message.hpp"
#include "project/folder_info.hpp"

namespace tevask::commands {
namespace {

using Pool = Dispatcher::Pool;

// The one handler here with no failure branch: whatever the inspection finds is returned as a
// result.
Result<Json> folder_info(CommandContext&, std::string folder) {
  return project::to_json(project::inspect_folder(folder));
}

Result<Json> git_diff(CommandContext& ctx, std::string id, std::string path, bool staged) {
  auto diff = project::block_file_diff(*ctx.state->activities, id, path, staged);
  if (!diff) return fail(std::move(diff.error()));
  return json::to_tree(*diff);
}

Result<Json> local_branches(CommandContext&, std::string folder) {
  auto names = actions::list_local_branches(folder);
  if (!names) return fail(std::move(names.error()));
  return Json(std::move(*names));
}

// Without `create` the call counts as false, so a caller must ask explicitly for a new branch.
Result<Json> switch_branch(CommandContext& ctx, std::string id, std::string folder,
                           std::string branch, std::optional<bool> create) {
  auto done =
      project::switch_branch(*ctx.state->sessions, id, folder, branch, create.value_or(false));
  if (!done) return fail(std::move(done.error()));
  return Json(nullptr);
}

Result<Json> git_op(CommandContext& ctx, std::string id, engine::GitOp op) {
  auto done = engine::run_git_op(ctx.state, id, op);
  if (!done) return fail(std::move(done.error()));
  return Json(nullptr);
}

Result<Json> suggest_commit_message(CommandContext& ctx, std::string id, ai::Provider provider,
                                    std::string model) {
  // The braces below pass references to the parts of the state this needs, not the whole state.
  auto& s = *ctx.state;
  auto message = project::suggest_commit_message({*s.activities, *s.settings, *s.keys, *s.ai}, id,
                                                 provider, model);
  if (!message) return fail(std::move(message.error()));
  return Json(std::move(*message));
}

}  // namespace

// The names in braces follow the order of each handler's parameters after the context, so the two
// must be changed together.
void register_actions(Dispatcher& d) {
  // Each waits on git (and the last on a provider as well) up to its time limit.
  d.add("folder_info", Pool::Waiting, {"folder"}, folder_info);
  d.add("git_diff", Pool::Waiting, {"id", "path", "staged"}, git_diff);
  d.add("local_branches", Pool::Waiting, {"folder"}, local_branches);
  d.add("switch_branch", Pool::Waiting, {"id", "folder", "branch", "create"}, switch_branch);
  d.add("git_op", Pool::Waiting, {"id", "op"}, git_op);
  d.add("suggest_commit_message", Pool::Waiting, {"id", "provider", "model"},
        suggest_commit_message);
}

}  // namespace tevask::commands
