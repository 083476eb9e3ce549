// The folders a session terminal starts in, and the texts typed into its shell for them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "settings/records.hpp"

namespace tevask::sessions {

struct ResolvedFolder {
  std::string key;  // the trimmed folder or workspace id
  std::string dir;  // where its terminals start
};

// A folder path through `platform::check_folder`; a workspace id ("ws-…") must be among the
// settings' folders and starts in its `dir` when that exists, else in the home folder.
[[nodiscard]] Result<ResolvedFolder> resolve_folder(const settings::Settings& settings,
                                                    std::string_view folder);

[[nodiscard]] std::optional<std::string> existing_dir(const std::optional<std::string>& path);

// True for a PowerShell session (its lower-cased shell name holds "powershell" or "pwsh").
[[nodiscard]] bool is_powershell(std::string_view shell);

// `text` as one word of the shell's command line, on one line: single-quoted, and a text with
// control characters or bidirectional controls spelt with escapes instead, so that nothing in a
// name can end the line, press a key or hide what runs. The escapes are the shell's own: $'…'
// for bash and zsh, [char] codes for PowerShell, and for every other shell, which may know only
// POSIX quoting, the text printed by printf inside double quotes (which drops the text's final
// line feeds).
[[nodiscard]] std::string quote_for_shell(std::string_view shell, std::string_view text);
// "cd <dir>" or "Set-Location -LiteralPath <dir>"; a folder ending in a line feed keeps it.
[[nodiscard]] std::string cd_command(std::string_view shell, std::string_view dir);

}  // namespace tevask::sessions
