// The run logs: searching the saved outputs and opening one.
#pragma once

#include "commands/dispatcher.hpp"

namespace tevask::commands {

void register_outputs(Dispatcher& dispatcher);

}  // namespace tevask::commands
