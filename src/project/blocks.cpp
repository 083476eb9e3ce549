/*
 * Answers questions about a stored block from the Git status saved in it. Both entry points find
 * the block by id, narrow its result to a repository status through one shared helper, and turn a
 * missing block or another kind of result into its own Spanish error. One hands back copies of the
 * activity and its status; the other uses the status to decide whether a path may be diffed, and
 * only then runs git.
 */
#include "project/blocks.hpp"

#include <algorithm>
#include <variant>

namespace tevask::project {
namespace {

bool lists(const std::vector<activities::GitChange>& changes, std::string_view path) {
  return std::any_of(changes.begin(), changes.end(),
                     [&](const activities::GitChange& c) { return c.path == path; });
}

// Null covers a block with no result yet, a result of another kind, and a Git result in another
// state. The pointer leads into `activity`, so it must not outlive it.
const activities::GitRepoStatus* shown_repository(const activities::Activity& activity) {
  if (!activity.result) return nullptr;
  const auto* git = std::get_if<activities::GitResult>(&activity.result->value);
  return git == nullptr ? nullptr : std::get_if<activities::GitRepoStatus>(&git->state);
}

constexpr std::string_view kGone = "Ese bloque ya no existe.";
constexpr std::string_view kNoRepository = "Este bloque no muestra un repositorio de Git.";

}  // namespace

Result<BlockRepository> block_repository(const activities::ActivityStore& store,
                                         std::string_view id) {
  auto activity = store.get_activity(id);
  if (!activity) return fail(std::string(kGone));
  const auto* status = shown_repository(*activity);
  if (status == nullptr) return fail(std::string(kNoRepository));
  // The status must be copied before the activity is moved from, because `status` points inside
  // it.
  auto copy = *status;
  return BlockRepository{std::move(*activity), std::move(copy)};
}

Result<actions::FileDiff> block_file_diff(activities::ActivityStore& store, std::string_view id,
                                          const std::string& path, bool staged) {
  // Only the status is copied: the block's runs may hold half a megabyte of output each.
  auto copied =
      store.with_activity(id, [](activities::Activity& a) -> Result<activities::GitRepoStatus> {
        const auto* status = shown_repository(a);
        if (status == nullptr) return fail(std::string(kNoRepository));
        return *status;
      });
  // Two layers can fail: the outer one when the id finds no block, the inner one when the callback
  // refused the block.
  if (!copied) return fail(std::string(kGone));
  if (!*copied) return fail(std::move(copied->error()));
  const auto& status = **copied;
  // A path listed only as untracked is diffed as a new file when `staged` is false; with `staged`
  // true this stays false and the path is refused below.
  bool untracked = !staged && lists(status.untracked, path);
  if (!untracked && !lists(status.staged, path) && !lists(status.unstaged, path) &&
      !lists(status.conflicted, path))
    return fail("«" + path + "» no figura entre los cambios.");
  auto diff = actions::git_diff_file(status.root, path, staged, untracked);
  if (!diff) return fail("No se pudieron leer los cambios de «" + path + "»: " + diff.error());
  return diff;
}

}  // namespace tevask::project
