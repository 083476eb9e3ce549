// The ends of an activity that the page and the sidebar ask for: declining, cancelling,
// dismissing and renaming one activity, and clearing or closing everything of one session of
// the sidebar. The terminals of a workspace outlive its activities; a plain folder's terminal
// goes with the activity it runs.
#pragma once

#include <string_view>

#include "activities/activity.hpp"
#include "base/result.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::engine {

inline constexpr std::string_view kCancelledMessage = "Petición cancelada.";
inline constexpr std::string_view kDeclinedMessage = "No se ha ejecutado nada.";
inline constexpr std::size_t kCustomTitleChars = 80;

// Refuses what the activity waits for: "La actividad no existe.", "Esta actividad no está
// esperando confirmación.".
[[nodiscard]] Result<void> decline_activity_run(AppState& state, std::string_view id);

// Stops the activity in whatever it is doing: a request being interpreted ends cancelled, a
// proposal is declined, a command gets one Ctrl+C (the terminal's report of its end then ends
// the activity). Finished activities stay as they are. Blocks on the terminal: blocking pool.
[[nodiscard]] Result<void> cancel_activity_run(AppState& state, std::string_view id);
// Its decision from `seen`, a copy taken earlier: the stored activity may have moved on since.
[[nodiscard]] Result<void> cancel_seen_activity(AppState& state, const activities::Activity& seen);

// Removes the activity and its run logs. In a workspace a command it runs is interrupted and
// the terminal stays; in a plain folder the terminal that runs it is closed. Never refuses.
void dismiss_activity_run(AppState& state, std::string_view id);

// A title of the user's, one line of at most 80 characters once trimmed; empty removes it.
[[nodiscard]] Result<activities::Activity> rename_activity(AppState& state, std::string_view id,
                                                           std::string_view title);

// The session key as the page knows it: a workspace loses the activities no terminal is
// running and keeps its terminals; a plain folder loses everything.
void clear_folder(AppState& state, std::string_view folder);

// Removes every activity of the folder with its run logs, and closes the folder's terminals.
void clear_folder_activities(AppState& state, std::string_view folder);

// Ends the running work of the folder's live sessions and closes their terminals.
void close_folder_sessions(AppState& state, std::string_view folder);

}  // namespace tevask::engine
