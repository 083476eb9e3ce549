// The page's commands of terminals and sessions: terminal views and their channel, session
// terminals, saved sessions, run logs and interactive programs.
#pragma once

#include "commands/dispatcher.hpp"

namespace tevask::commands {

void register_sessions(Dispatcher& dispatcher);

}  // namespace tevask::commands
