// The sidebar's commands: opening, pinning, moving, relocating and removing its folders and
// workspaces.
#pragma once

#include "commands/dispatcher.hpp"

namespace tevask::commands {

void register_workspaces(Dispatcher& dispatcher);

}  // namespace tevask::commands
