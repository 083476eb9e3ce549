// Whether a command line is delicate: whether it can delete or overwrite data, change the
// system, raise privileges, run arbitrary code, publish or install globally, rewrite shared
// history, or show the model a secret file. A line is normal only when every program it runs
// was read with certainty and none of them is dangerous: read as bash reads it (with bash's own
// grammar) and as PowerShell reads it, and normal to both.
#pragma once

#include <string_view>

namespace tevask::policy {

// Pure and thread-safe. An empty or blank text is not delicate.
[[nodiscard]] bool is_delicate_command(std::string_view command);

// The same for a command line met inside another (`watch …`, `script -c …`), `depth` lines
// down.
[[nodiscard]] bool is_delicate_command_at(std::string_view command, int depth);

}  // namespace tevask::policy
