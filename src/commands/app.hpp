// Commands of the sidebar's sessions and the app-state snapshot the page loads at start.
#pragma once

#include "commands/dispatcher.hpp"

namespace tevask::commands {

void register_app(Dispatcher& dispatcher);

}  // namespace tevask::commands
