// The desktop hand-overs: the folder browser's listing, notifications, local addresses in the
// browser and showing a file in the file manager.
#pragma once

#include "commands/dispatcher.hpp"

namespace tevask::commands {

void register_desktop(Dispatcher& dispatcher);

}  // namespace tevask::commands
