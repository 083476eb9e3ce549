// The commands that change the user's preferences from the page: looks, sharing, the shell,
// favourites, autostart, trusted scripts, saved command buttons, the agent's options and a
// session's presentation.
#pragma once

#include "commands/dispatcher.hpp"

namespace tevask::commands {

void register_settings(Dispatcher& dispatcher);

}  // namespace tevask::commands
