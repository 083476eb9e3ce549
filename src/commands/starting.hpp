// The page's commands that start work without the AI, run a built-in action again and confirm
// what an activity waits for.
#pragma once

#include "commands/dispatcher.hpp"

namespace tevask::commands {

void register_starting(Dispatcher& dispatcher);

}  // namespace tevask::commands
