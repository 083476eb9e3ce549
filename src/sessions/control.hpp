// What the page asks of one live session: open it, move it to a folder, rename it, mark it used,
// close it, type a line into the program its activity runs, or mark that program interactive.
// Each takes the locks it needs itself; callers hold none.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "activities/activity.hpp"
#include "base/json.hpp"
#include "sessions/registry.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::sessions {

inline constexpr std::string_view kNotOpen = "Esa terminal ya no está abierta.";

// A new terminal of the folder, starting in `cwd` when given (checked), else in the folder's
// own directory. Blocks while the shell starts.
[[nodiscard]] Result<Session> open_session(const std::shared_ptr<AppState>& state,
                                           const std::string& folder,
                                           const std::optional<std::string>& cwd);

// Types a change of folder into an idle session's shell.
[[nodiscard]] Result<void> cd_session(AppState& state, const std::string& id,
                                      const std::string& dir);
// Takes an idle session back to its folder's own directory.
[[nodiscard]] Result<void> return_to_folder(AppState& state, const std::string& id);

// A name of one line and at most 40 characters after trimming; blank clears it.
[[nodiscard]] Result<Session> rename_session(AppState& state, const std::string& id,
                                             const std::string& name);
[[nodiscard]] Result<void> use_session(AppState& state, const std::string& id);
// Ends the session's runs, then closes its terminal.
void close_session(AppState& state, const std::string& id);

// One line for the program the activity's last run has running in its session. A secret line
// reaches the program only: never the activity, its events or a file.
[[nodiscard]] Result<void> send_line(AppState& state, const std::string& activity_id,
                                     const std::string& text, bool secret);

// Records the user's verdict on the program of the activity's last run in the settings' lists
// and marks (or unmarks) the running run interactive. Saves the settings: blocking work.
[[nodiscard]] Result<activities::Activity> set_interactive(AppState& state,
                                                           const std::string& activity_id, bool on);

}  // namespace tevask::sessions
