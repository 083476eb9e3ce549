// Commands of the application core that need no other subsystem.
#pragma once

#include "commands/dispatcher.hpp"

namespace tevask::commands {

void register_core(Dispatcher& dispatcher);

}  // namespace tevask::commands
