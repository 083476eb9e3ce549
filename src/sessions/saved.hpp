// Terminals that outlive the program: sessions.json, its debounced save and the exit save with
// screens, and the reopening of a folder's saved terminals.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "sessions/registry.hpp"
#include "term/terminal.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::sessions {

inline constexpr std::size_t kRestoredPerFolder = 6;

// Start-up: reads the data folder's sessions.json into the saved list and sets the path the
// saves write. A file that exists but cannot be read is kept aside first; when it cannot be
// kept, the path stays unset so nothing replaces it in this run.
void load_saved_sessions(AppState& state, const std::filesystem::path& data_dir);

// Writes every live session, then the saved ones that are not live. Without screens it is the
// saver's write and is skipped once the program is closing, so the exit's write is the last.
void save_open_terminals(AppState& state, bool with_screens);

// The registry's change hook: one save a second later, covering every change until it starts.
void schedule_sessions_save(const std::weak_ptr<AppState>& weak);

// What a reopened terminal shows first: its last screen, then a grey line naming the folder the
// new shell starts in.
[[nodiscard]] std::string resume_screen(const std::string& screen, const std::string& cwd);

// `spare`: as for `open_session_terminal`.
[[nodiscard]] Result<Session> resume_saved_session(const std::shared_ptr<AppState>& state,
                                                   const std::string& folder,
                                                   const std::string& folder_dir,
                                                   SavedSession saved,
                                                   const term::Terminals::Spare& spare = {});

// Once per run and folder: reopens the newest six saved terminals (a workspace without any gets
// a new one) and relaunches the folder's interrupted autostart commands. A saved terminal never
// takes the place of a live one of the same folder: without room it stays dormant.
[[nodiscard]] Result<void> restore_folder_sessions(const std::shared_ptr<AppState>& state,
                                                   const std::string& folder);

// The commands: the folder restored, then its dormant terminals without screens.
[[nodiscard]] Result<std::vector<SavedSession>> restore_sessions(
    const std::shared_ptr<AppState>& state, const std::string& folder);
[[nodiscard]] Result<Session> resume_terminal(const std::shared_ptr<AppState>& state,
                                              const std::string& folder, const std::string& id);

}  // namespace tevask::sessions
