// What start-up and the orderly exit do with sessions, terminals and run logs.
#pragma once

#include <filesystem>
#include <memory>

#include "activities/store.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::sessions {

// Builds the registry on the shared event sink and installs its change hook (the sessions
// saver, holding the state weakly).
void setup_sessions(const std::shared_ptr<AppState>& state);

// After the history: sessions.json, then the "outputs" folder with its orphans removed (only
// when the history read cleanly: the logs of activities it lost are not orphans) and pruned.
void load_sessions_and_logs(AppState& state, const std::filesystem::path& data_dir,
                            const activities::HistoryLoad& history);

// At exit, `closing` set: sessions.json with screens, and the running run of every busy
// session's activity marked interrupted.
void save_sessions_at_exit(AppState& state);
// Empties the pool, kills every terminal and waits a little for their threads, so their last
// output and exit are handled before the history is saved.
void stop_terminals(AppState& state);

}  // namespace tevask::sessions
