// The program's data folder: $XDG_DATA_HOME/com.tevask.terminal (by default under
// ~/.local/share), private to the user.
#pragma once

#include <filesystem>
#include <optional>

namespace tevask::platform {

// The folder, created with mode 0700 when missing; none when neither XDG_DATA_HOME nor HOME
// gives an absolute path or the folder cannot be created.
[[nodiscard]] std::optional<std::filesystem::path> data_dir();

}  // namespace tevask::platform
