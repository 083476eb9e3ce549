// The folders a session terminal starts in, and the texts typed into its shell for them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "platform/shell_quote.hpp"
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

// The quoting lives with the shells; the session texts use it under these names.
using platform::is_powershell;
using platform::quote_for_shell;

// "cd <dir>" or "Set-Location -LiteralPath <dir>"; a folder ending in a line feed keeps it.
[[nodiscard]] std::string cd_command(std::string_view shell, std::string_view dir);

}  // namespace tevask::sessions
