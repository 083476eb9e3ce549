// The commands of requests to the AI and of the activities' ends: submitting, answering,
// retrying, declining, cancelling, dismissing, renaming and clearing.
#pragma once

#include "commands/dispatcher.hpp"

namespace tevask::commands {

void register_requests(Dispatcher& dispatcher);

}  // namespace tevask::commands
