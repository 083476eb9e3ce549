// The page's half of the bridge, injected before any page script, and the reading of what the
// page posts back: {id, cmd, args} as JSON text.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "base/json.hpp"

namespace tevask::host {

// The name of the script message handler the page posts to.
inline constexpr std::string_view kBridgeHandler = "tevask";

// Defines `window.__TEVASK__` {invoke, listen, Channel} and the function batches are handed to.
[[nodiscard]] std::string_view bridge_script();

// A well-formed request.
struct PageRequest {
  Json id;
  std::string cmd;
  Json args;
};
// A request that has an id but is otherwise wrong: answered with this error.
struct PageRefusal {
  Json id;
  std::string error;
};
// Not a request at all (no id to answer): dropped, with this reason on stderr.
struct PageNoise {
  std::string reason;
};

using PageMessage = std::variant<PageRequest, PageRefusal, PageNoise>;

[[nodiscard]] PageMessage read_page_message(std::string_view text);

}  // namespace tevask::host
