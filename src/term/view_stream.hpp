// A page's view of a terminal: its channel gets the screen's replay first, then every later
// piece of output once, in order, although the reader keeps delivering while the replay is on
// its way.
#pragma once

#include <cstdint>

#include "host/host.hpp"
#include "term/terminal.hpp"

namespace tevask::term {

// Attaches the view and sends the replay; gives the attachment, which `detach_view` ends.
[[nodiscard]] std::uint64_t attach_page_view(Terminal& terminal, host::Channel channel);

}  // namespace tevask::term
