// The composer's completion: `complete` answers the word under the cursor of a command line.
#pragma once

#include "commands/dispatcher.hpp"

namespace tevask::commands {

void register_completion(Dispatcher& dispatcher);

}  // namespace tevask::commands
