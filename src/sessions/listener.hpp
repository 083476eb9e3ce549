// The sessions' port: what they need of whoever listens to every session terminal (the engine,
// which turns the terminals' commands into runs of activities), and the session side of a
// terminal event that such a listener calls from its own handler.
#pragma once

#include <memory>
#include <string>

#include "base/result.hpp"
#include "sessions/registry.hpp"
#include "term/events.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::sessions {

class TerminalListener {
 public:
  virtual ~TerminalListener() = default;
  // One event of a session terminal, on that terminal's threads (or the one opening another
  // terminal, or the one typing into it); never with a terminal, sessions or store lock held.
  virtual void on_terminal_event(const std::shared_ptr<AppState>& state,
                                 const std::string& session_id, term::TerminalEvent event) = 0;
  // Starts a command as a new quick activity of the folder in the target's terminal.
  [[nodiscard]] virtual Result<void> launch_command(const std::shared_ptr<AppState>& state,
                                                    const std::string& folder,
                                                    const std::string& command,
                                                    const Target& target) = 0;
};

// The session side of a terminal event: the first prompt, the working folder, the eviction
// (the session kept as a saved one), the exit (runs ended, the session removed, a workspace left
// without terminals given a new one). A listener calls it from its own handler.
void handle_session_event(const std::shared_ptr<AppState>& state, const std::string& session_id,
                          const term::TerminalEvent& event);

// Removes the live session; when it was busy, closes the activity's run log and ends its
// running run and, while still running, the activity ("La terminal se cerró.", or "Se
// interrumpió al cerrar Tevask." while the program closes).
void finish_runs_on_close(AppState& state, const std::string& session_id);

}  // namespace tevask::sessions
