#include "project/blocks.hpp"

#include <algorithm>
#include <variant>

namespace tevask::project {
namespace {

bool lists(const std::vector<activities::GitChange>& changes, std::string_view path) {
  return std::any_of(changes.begin(), changes.end(),
                     [&](const activities::GitChange& c) { return c.path == path; });
}

}  // namespace

Result<BlockRepository> block_repository(const activities::ActivityStore& store,
                                         std::string_view id) {
  auto activity = store.get_activity(id);
  if (!activity) return fail("Ese bloque ya no existe.");
  const activities::GitRepoStatus* status = nullptr;
  if (activity->result)
    if (const auto* git = std::get_if<activities::GitResult>(&activity->result->value))
      status = std::get_if<activities::GitRepoStatus>(&git->state);
  if (status == nullptr) return fail("Este bloque no muestra un repositorio de Git.");
  auto copy = *status;
  return BlockRepository{std::move(*activity), std::move(copy)};
}

Result<actions::FileDiff> block_file_diff(const activities::ActivityStore& store,
                                          std::string_view id, const std::string& path,
                                          bool staged) {
  auto block = block_repository(store, id);
  if (!block) return fail(std::move(block.error()));
  const auto& status = block->status;
  bool untracked = !staged && lists(status.untracked, path);
  if (!untracked && !lists(status.staged, path) && !lists(status.unstaged, path) &&
      !lists(status.conflicted, path))
    return fail("«" + path + "» no figura entre los cambios.");
  auto diff = actions::git_diff_file(status.root, path, staged, untracked);
  if (!diff) return fail("No se pudieron leer los cambios de «" + path + "»: " + diff.error());
  return diff;
}

}  // namespace tevask::project
