// The page's commands of sessions: opening, reopening and closing session terminals, moving and
// naming them, and the line typed into a running program.
#pragma once

#include "commands/dispatcher.hpp"

namespace tevask::commands {

void register_sessions(Dispatcher& dispatcher);

}  // namespace tevask::commands
