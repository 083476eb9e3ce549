// The tools panel's commands that need nothing but the scan registry and the terminal pool.
#pragma once

#include "commands/dispatcher.hpp"

namespace tevask::commands {

void register_tools(Dispatcher& dispatcher);

}  // namespace tevask::commands
