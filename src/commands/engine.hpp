// Commands of the engine that the rest of the program already needs.
#pragma once

#include "commands/dispatcher.hpp"

namespace tevask::commands {

void register_engine(Dispatcher& dispatcher);

}  // namespace tevask::commands
