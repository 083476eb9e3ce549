// The commands of the page's provider settings: choosing a provider, its model and effort,
// storing or deleting its key, the local server's address, its key page, its model list and
// the connection test.
#pragma once

#include "commands/dispatcher.hpp"

namespace tevask::commands {

void register_providers(Dispatcher& dispatcher);

}  // namespace tevask::commands
