// Shell integration: the scripts that make bash, zsh and PowerShell report their prompt,
// command lines, exit codes and folder through markers, and the private folder they live in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tevask::term {

// The integration folder: `configured` (the data folder's "shell-integration") or, when there
// is none, "tevask-shell-integration" in the user's runtime folder. The folder is created
// private to the user; it is refused unless it is a real folder owned by the user that
// nobody else can enter, inside a parent nobody else can write. None when no folder is safe.
[[nodiscard]] std::optional<std::filesystem::path> shell_integration_dir(
    const std::optional<std::filesystem::path>& configured);

// Writes `content` through a unique temporary sibling and a rename, unless the file already
// holds exactly that. Never fails; errors are dropped.
void write_if_changed(const std::filesystem::path& path, std::string_view content);

// Removes every terminal's cd file from the integration folder `dir`, which ended runs left
// there. For the start-up, with no terminal open yet. Links are removed, never followed.
void remove_stale_integration_files(const std::filesystem::path& dir);

// The bash start-up file, given to bash as "--init-file".
[[nodiscard]] std::string bash_script();
// The zsh start-up files of the integration folder (name, content), found through ZDOTDIR.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> zsh_files();
// The PowerShell integration, passed on the command line.
[[nodiscard]] std::string powershell_script();
// Standard Base64 of the UTF-16LE form of `script`, as "-EncodedCommand" takes it.
[[nodiscard]] std::string encode_powershell_command(std::string_view script);
// "-NoLogo", "-NoExit", "-EncodedCommand" and the encoded script.
[[nodiscard]] std::vector<std::string> powershell_args();

}  // namespace tevask::term
