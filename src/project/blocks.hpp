// What the page asks of a block that shows a git repository: the block's stored status and the
// diff of one of its changed files. The status is the one last stored on the block, which may
// be older than the repository; only paths it lists are ever handed to git.
#pragma once

#include <string>
#include <string_view>

#include "actions/git_diff.hpp"
#include "activities/activity.hpp"
#include "activities/results.hpp"
#include "activities/store.hpp"
#include "base/result.hpp"

namespace tevask::project {

struct BlockRepository {
  activities::Activity activity;
  activities::GitRepoStatus status;
};

// Copies taken under the store lock, which is released before this returns.
[[nodiscard]] Result<BlockRepository> block_repository(const activities::ActivityStore& store,
                                                       std::string_view id);

// Blocking (git and the file system). An untracked file asked for its working-tree side is
// compared as a new file; any other path must be a staged, unstaged or conflicted change.
[[nodiscard]] Result<actions::FileDiff> block_file_diff(activities::ActivityStore& store,
                                                        std::string_view id,
                                                        const std::string& path, bool staged);

}  // namespace tevask::project
