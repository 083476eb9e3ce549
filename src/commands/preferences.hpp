// The commands that change the user's preferences from the page, a session's presentation and
// place, the folder browser's listing and the desktop hand-overs.
#pragma once

#include "commands/dispatcher.hpp"

namespace tevask::commands {

// Registers every command below; the one call in `register_commands`.
void register_preferences(Dispatcher& dispatcher);

// Looks, preference setters, the shell, favourites, autostart, trusted scripts, saved command
// buttons and the agent options.
void register_settings_commands(Dispatcher& dispatcher);
// `set_folder_meta` and `relocate_folder`.
void register_presentation(Dispatcher& dispatcher);
// `list_dir`, `notify`, `open_local_url` and `reveal_path`.
void register_desktop(Dispatcher& dispatcher);

}  // namespace tevask::commands
