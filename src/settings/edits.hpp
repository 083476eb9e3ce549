// The list changes behind the settings commands: favourites, autostart commands, trusted
// scripts, saved command buttons and a session's presentation. The checks that read the disk run
// before the settings lock; the changes run under it, on the stored record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "settings/records.hpp"

namespace tevask::settings {

// The terminal themes a look may hold, in the order the page offers them.
inline constexpr std::array<std::string_view, 11> kSessionThemes = {
    "dark-modern",     "solarized-dark", "solarized-light", "dracula",      "one-dark-pro",
    "github-light",    "nord",           "tokyo-night",     "gruvbox-dark", "catppuccin-mocha",
    "catppuccin-latte"};

// A session's presentation: the terminal themes and "app", the application's own colours.
inline constexpr std::array<std::string_view, 12> kFolderThemes = {"app",
                                                                   "nord",
                                                                   "dracula",
                                                                   "dark-modern",
                                                                   "tokyo-night",
                                                                   "one-dark-pro",
                                                                   "github-light",
                                                                   "gruvbox-dark",
                                                                   "solarized-dark",
                                                                   "solarized-light",
                                                                   "catppuccin-mocha",
                                                                   "catppuccin-latte"};
inline constexpr std::array<std::string_view, 8> kFolderColors = {
    "red", "blue", "pink", "teal", "green", "purple", "orange", "yellow"};
// "terminal" is what the page shows without an icon; it is never stored.
inline constexpr std::array<std::string_view, 35> kFolderIcons = {
    "terminal", "frontend", "backend",   "api",      "code",     "database", "mobile",
    "web",      "cloud",    "container", "infra",    "git",      "tests",    "bug",
    "deploy",   "ai",       "data",      "hardware", "security", "games",    "tools",
    "docs",     "design",   "work",      "home",     "study",    "folder",   "shop",
    "music",    "photo",    "heart",     "star",     "coffee",   "nature",   "bolt"};
inline constexpr std::array<std::string_view, 16> kCommandIcons = {
    "terminal", "play",   "hammer", "flask",    "rocket", "broom",   "package", "branch",
    "download", "upload", "server", "database", "bug",    "refresh", "search",  "sparkles"};

inline constexpr std::size_t kMaxCommandTitleChars = 60;
inline constexpr std::size_t kMaxCommandFolders = 200;
inline constexpr std::size_t kMaxAliasChars = 40;

// The look as stored: members outside the lists and limits dropped, never refused.
[[nodiscard]] settings::SessionLook clean_session_look(const settings::SessionLook& look);

// Removes every favourite that names `dir` (in any spelling, or once resolved on disk), then
// appends the trimmed `dir` when `on` and it is an existing folder. Reads the disk.
void change_favorite(settings::Settings& s, std::string_view dir, bool on);

// Removes the entries of the folder with this (trimmed) command, then appends it when `on` and
// not blank: one entry per folder and command, at the end.
void change_autostart(settings::Settings& s, std::string_view folder, std::string_view command,
                      bool on);

// Removes the scripts of that exact name for the folder.
void untrust_script(settings::Settings& s, std::string_view folder, std::string_view name);

// What the page sends to create (`id` none) or edit a button.
struct SavedCommandInput {
  std::optional<std::string> id;
  std::string title;
  std::string command;
  std::string icon;
  std::vector<std::string> folders;
  std::optional<std::string> folder;  // the older one-folder form, taken after `folders`
  bool confirm = false;
};

// A button that passed every check: texts trimmed, icon known, folders existing and distinct.
struct CheckedCommand {
  std::optional<std::string> id;
  std::string title;
  std::string command;
  std::string icon;
  std::vector<std::string> folders;
  bool confirm = false;
};

// Every check of a button, in the order the user should hear of them. `command` is the
// button's command through the command-text rules, which sit above the settings and so are
// applied by the caller; its refusal is told in its place in that order. Reads the disk.
[[nodiscard]] Result<CheckedCommand> check_saved_command(const SavedCommandInput& input,
                                                         Result<std::string> command);
// Appends a new button (with `new_id` and `created_at`) or edits the one with its id in place.
// "Ese comando ya no existe." when the edited button is gone.
[[nodiscard]] Result<void> store_saved_command(settings::Settings& s, CheckedCommand checked,
                                               std::string new_id, std::uint64_t created_at);
// Moves the first button with `id` by `delta` places, clamped to the list.
void move_saved_command(settings::Settings& s, std::string_view id, std::int32_t delta);
void delete_saved_command(settings::Settings& s, std::string_view id);

// A presentation as the page sent it, cleaned: unknown names dropped, the alias trimmed and
// checked, a new directory checked on disk.
[[nodiscard]] Result<settings::FolderMeta> clean_folder_meta(const settings::FolderMeta& meta);
// Replaces the presentation of the listed entry that is `folder`; a plain folder keeps the
// directory it had. "Esa carpeta no está anclada." when no entry is that folder.
[[nodiscard]] Result<void> store_folder_meta(settings::Settings& s, std::string_view folder,
                                             settings::FolderMeta cleaned);

}  // namespace tevask::settings

namespace tevask::json {

template <>
struct Codec<settings::SavedCommandInput> {
  static Result<settings::SavedCommandInput> decode(const Json& v);
};

}  // namespace tevask::json
