// The program's data folder: $XDG_DATA_HOME/com.tevask.terminal (by default under
// ~/.local/share), private to the user.
#pragma once

#include <filesystem>
#include <optional>

namespace tevask::platform {

// The folder, created with mode 0700 when missing; none when neither XDG_DATA_HOME nor HOME
// gives an absolute path or the folder cannot be created.
[[nodiscard]] std::optional<std::filesystem::path> data_dir();

// Makes `dir` and every folder under it 0700 where the user owns it, so a folder made or left
// wide by anyone earlier keeps nobody else reading the user's history, logs and sessions. Follows
// no link below `dir`; files keep their modes (each save writes them 0600).
void make_private(const std::filesystem::path& dir);

}  // namespace tevask::platform
