// The engine: it listens to every session terminal and turns the commands shells report into
// runs, and it starts the work that follows a run or a read on its own.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "activities/action.hpp"
#include "ai/provider.hpp"
#include "engine/runs/terminal_runs.hpp"
#include "sessions/listener.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::engine {

class Engine : public sessions::TerminalListener {
 public:
  void on_terminal_event(const std::shared_ptr<AppState>& state, const std::string& session_id,
                         term::TerminalEvent event) override;
  // A new quick activity for the command, typed into the target's terminal of the folder.
  Result<void> launch_command(const std::shared_ptr<AppState>& state, const std::string& folder,
                              const std::string& command, const sessions::Target& target) override;

  // What the engine starts on its own; each returns at once. Tests override them to watch what
  // would start instead of running a model or an action.
  //
  // A built-in action (large files, git status, scripts) on a blocking worker, which from then
  // on owns the activity; its outcome goes back to a running agent task or closes the activity.
  virtual void start_catalog_action(const std::shared_ptr<AppState>& state,
                                    const std::string& activity_id,
                                    const activities::Action& action);
  // The task's next agent step, after `delay`.
  virtual void start_agent_step(const std::shared_ptr<AppState>& state,
                                const std::string& activity_id, ai::Provider provider,
                                const std::string& model, std::chrono::milliseconds delay);
  // The explanation of a failed run again, with its stored (already redacted) text.
  virtual void start_explanation(const std::shared_ptr<AppState>& state,
                                 const std::string& activity_id, const std::string& explain,
                                 ai::Provider provider, const std::string& model);

  // The longest time one output chunk held the activity store lock, for the benchmarks.
  [[nodiscard]] std::chrono::nanoseconds longest_output_hold() const {
    return runs_.longest_output_hold();
  }

 private:
  RunBook runs_;
};

// The engine without runs: it keeps the sessions right, records no run and starts nothing. The
// application state holds it until start-up puts the engine in place; what measures or tests
// the sessions alone keeps it.
class SessionsOnlyEngine final : public Engine {
 public:
  void on_terminal_event(const std::shared_ptr<AppState>& state, const std::string& session_id,
                         term::TerminalEvent event) override;
  Result<void> launch_command(const std::shared_ptr<AppState>& state, const std::string& folder,
                              const std::string& command, const sessions::Target& target) override;
  void start_catalog_action(const std::shared_ptr<AppState>&, const std::string&,
                            const activities::Action&) override {}
  void start_agent_step(const std::shared_ptr<AppState>&, const std::string&, ai::Provider,
                        const std::string&, std::chrono::milliseconds) override {}
  void start_explanation(const std::shared_ptr<AppState>&, const std::string&, const std::string&,
                         ai::Provider, const std::string&) override {}
};

}  // namespace tevask::engine
