// The working folder of children that would otherwise run in the shared temporary folder: one
// folder only this user can enter, made once per process. A program that reads its settings
// from its working folder could run another user's code from a shared /tmp.
#pragma once

#include <optional>
#include <string>

namespace tevask::host {

// Under XDG_RUNTIME_DIR when it names a folder, else under the data folder; created 0700 on
// first use and removed at exit when empty. None when neither can hold it.
[[nodiscard]] std::optional<std::string> private_temp_dir();

}  // namespace tevask::host
