// Switching the repository of one open terminal's folder to another local branch, or to a new
// one made from the current commit. Git runs hidden; nothing is typed into the terminal.
#pragma once

#include <string>

#include "base/result.hpp"
#include "sessions/registry.hpp"

namespace tevask::project {

// Blocking. The session is only read: it must be live, stand in `folder` and run nothing. The
// session is not held between that check and the switch.
[[nodiscard]] Result<void> switch_branch(const sessions::Sessions& sessions, const std::string& id,
                                         const std::string& folder, const std::string& branch,
                                         bool create);

}  // namespace tevask::project
