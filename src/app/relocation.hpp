// Pointing a pinned folder entry at a new place (a relative path left by an older version, or a
// folder that moved), carrying with it everything keyed by the old text.
#pragma once

#include <string>
#include <string_view>

#include "app/workspaces.hpp"
#include "base/result.hpp"
#include "settings/records.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::app {

// The settings part, on the record under the settings lock: the entry, its presentation, the
// buttons limited to it, its trusted scripts and the selection. `to` has passed the folder
// checks. Gives the text the entry now has: `to`, or the entry already pinned there when the old
// entry was a relative path.
[[nodiscard]] Result<std::string> relocate_in_settings(settings::Settings& s,
                                                       std::string_view folder,
                                                       const std::string& to);

// Checks `to`, relocates the settings and saves them, then the activities (each changed one is
// published) and the sessions. A refusal changes nothing anywhere.
[[nodiscard]] Result<FolderListResult> relocate_pinned_folder(AppState& state,
                                                              std::string_view folder,
                                                              std::string_view to);

// The sessions part: remembered working folders, saved sessions and live sessions of `folder`
// re-pointed at `to`; live sessions whose terminal has started are sent to the page and the
// registry marked changed. The sessions registry plugs in here.
void relocate_folder_sessions(AppState& state, std::string_view folder, const std::string& to);

}  // namespace tevask::app
