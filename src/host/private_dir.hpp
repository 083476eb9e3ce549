// Folders only this user can enter, for files and children that must stay out of the shared
// temporary folder.
#pragma once

#include <filesystem>
#include <optional>

namespace tevask::host {

// `dir` (absolute), made 0700 when missing; none when it is not a folder of ours, when it is a
// link, or when someone else could replace its parent.
[[nodiscard]] std::optional<std::filesystem::path> private_folder(const std::filesystem::path& dir);

// Where short-lived children that want "a temporary folder" run: made once per process under
// XDG_RUNTIME_DIR, else under the data folder, and made again if it was removed since; "/" when
// neither can be made, so a child never works in a folder others can write to.
[[nodiscard]] std::filesystem::path children_folder();
// Tests put their own folder in its place; none goes back to the rule above.
void set_children_folder_for_tests(std::optional<std::filesystem::path> folder);

}  // namespace tevask::host
