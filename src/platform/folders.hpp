// Folder identity: one key per folder so every subsystem agrees on when two spellings name the
// same folder; the home folder; sizes as the user reads them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tevask::platform {

// Trimmed, trailing "/" removed except for the root. Case and "\" are kept: Linux file systems
// are case-sensitive. Never touches the disk.
[[nodiscard]] std::string folder_key(std::string_view path);
[[nodiscard]] bool same_folder(std::string_view a, std::string_view b);
// Equal keys, or both resolve on disk (links followed) to the same folder.
[[nodiscard]] bool same_folder_canonical(std::string_view a, std::string_view b);
// Equal keys; otherwise resolved on disk only when a "~" is present and both are absolute.
[[nodiscard]] bool same_folder_expanded(std::string_view a, std::string_view b);
[[nodiscard]] bool is_absolute(std::string_view path);

// Whether a sidebar entry names a workspace rather than a folder: it begins with "ws-", and
// nothing else is looked at (a folder path is absolute, so it never does).
[[nodiscard]] bool is_workspace_id(std::string_view entry);

// The checks of a folder the user chose: trimmed; not empty ("Primero elige una carpeta."),
// absolute, and an existing folder (links followed). Gives the trimmed text, not resolved.
[[nodiscard]] Result<std::string> check_folder(std::string_view folder);

// $HOME when it names an existing folder, else the account's home folder, else "/".
[[nodiscard]] std::string home_dir();

// "1023 B", "1,0 KB" … "TB", one decimal with a decimal comma.
[[nodiscard]] std::string format_size(std::uint64_t bytes);

// The rules of a Windows build, kept as pure functions.
namespace windows {
// Long-path prefixes removed, "/" made "\", lower-cased, trailing separators removed, a bare
// drive given its "\".
[[nodiscard]] std::string folder_key(std::string_view path);
// USERPROFILE, else HOME, when set and an existing folder; else "C:\". A USERPROFILE that is set
// but not a folder does not lead on to HOME.
[[nodiscard]] std::string home_dir(std::optional<std::string_view> userprofile,
                                   std::optional<std::string_view> home,
                                   const std::function<bool(std::string_view)>& is_folder);
}  // namespace windows

}  // namespace tevask::platform
