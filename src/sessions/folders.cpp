/*
 * Turns a sidebar entry into the directory its shell starts in, and a directory into the line that
 * moves a shell there. Paths and workspace ids resolve separately; settings are only read.
 */
#include "sessions/folders.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "base/text.hpp"
#include "host/file_probe.hpp"
#include "platform/folders.hpp"
#include "platform/shell_quote.hpp"
#include "platform/shells.hpp"

namespace tevask::sessions {
namespace {

bool is_directory(std::string_view path) {
  return host::is_directory(std::string(path));
}

}  // namespace

Result<ResolvedFolder> resolve_folder(const settings::Settings& settings, std::string_view folder) {
  auto trimmed = std::string(text::trim(folder));
  if (!platform::is_workspace_id(trimmed)) {
    auto checked = platform::check_folder(trimmed);
    if (!checked) return fail(std::move(checked.error()));
    return ResolvedFolder{*checked, *checked};
  }
  // Membership is checked before the metadata, so a leftover `folder_meta` entry cannot revive a
  // workspace missing from the list.
  if (std::find(settings.folders.begin(), settings.folders.end(), trimmed) ==
      settings.folders.end())
    return fail("Esa sesión ya no existe.");
  std::string dir;
  // No metadata, no `dir`, or a `dir` that is no longer a directory all end in the home folder,
  // not a failure.
  if (auto meta = settings.folder_meta.find(trimmed);
      meta != settings.folder_meta.end() && meta->second.dir && is_directory(*meta->second.dir))
    dir = *meta->second.dir;
  else
    dir = platform::home_dir();
  return ResolvedFolder{trimmed, dir};
}

std::optional<std::string> existing_dir(const std::optional<std::string>& path) {
  if (path && is_directory(*path)) return path;
  return std::nullopt;
}

std::string cd_command(std::string_view shell, std::string_view dir) {
  // -LiteralPath keeps brackets in a name such as "a[1]" from matching as a wildcard.
  if (is_powershell(shell)) return "Set-Location -LiteralPath " + quote_for_shell(shell, dir);
  // printf's output loses its final line feeds; a "/" after them names the same folder.
  std::string target(dir);
  // "/a\n" becomes "/a\n/", so the line feed is no longer last.
  if (target.ends_with('\n') && platform::quote_style(shell) == platform::QuoteStyle::Printf)
    target += '/';
  return "cd " + quote_for_shell(shell, target);
}

}  // namespace tevask::sessions
