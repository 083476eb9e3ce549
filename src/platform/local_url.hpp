// Which web addresses the page may open in the browser: only this machine's, so a link in a
// command's output can never send the user elsewhere through the app.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tevask::platform {

// The address to open, rebuilt with its scheme and host lower-cased ("0.0.0.0" read as
// "localhost"), its port and the rest unchanged; none when it is not an http or https address of
// localhost, 127.0.0.1 or [::1] without credentials, white space or control characters.
[[nodiscard]] std::optional<std::string> local_address(std::string_view url);

}  // namespace tevask::platform
