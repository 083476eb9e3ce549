// What the text programs' records know that another reading needs too.
#pragma once

#include <string_view>

namespace tevask::policy {

// Whether a sed script may run a command or write a file ("e", "w", "W", the s command's "e" and
// "w" flags), reads a private file into its output ("r", "R"), or holds a command this reading
// does not know.
[[nodiscard]] bool sed_script_delicate(std::string_view script);

// The same with its reason: empty when the script is harmless.
[[nodiscard]] std::string_view sed_script_reason(std::string_view script);

}  // namespace tevask::policy
