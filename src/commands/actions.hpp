// The commands of a folder's project and of a block's repository: the folder summary, one
// changed file's diff, the local branches, the branch switch, the git operations typed into a
// block's terminal and the commit-message suggestion.
#pragma once

#include "commands/dispatcher.hpp"

namespace tevask::commands {

void register_actions(Dispatcher& dispatcher);

}  // namespace tevask::commands
