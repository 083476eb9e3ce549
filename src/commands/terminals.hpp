// The page's terminal views: attaching one to a terminal and its channel, keystrokes, size and
// detaching.
#pragma once

#include "commands/dispatcher.hpp"

namespace tevask::commands {

void register_terminals(Dispatcher& dispatcher);

}  // namespace tevask::commands
