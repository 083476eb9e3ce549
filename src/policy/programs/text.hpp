// What the text programs' records know that another reading needs too.
#pragma once

#include <string_view>

namespace tevask::policy {

// Whether a sed script may run a command or write a file ("e", "w", "W", the s command's "e" and
// "w" flags), or holds a command this reading does not know.
[[nodiscard]] bool sed_script_delicate(std::string_view script);

}  // namespace tevask::policy
