// The engine's side of session terminals: every command a shell reports becomes a run of the
// activity that occupies the session (or of a new quick activity), with its output kept in the
// run, in a log file and in the page's output stream.
//
// Locks: the activity store lock is taken only for copies and short changes, never while the
// restore lock is acquired, never together with the sessions, outputs or hub locks, and never
// across a publish; it may be held while the settings lock is taken.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "activities/action.hpp"
#include "activities/store.hpp"
#include "ai/provider.hpp"
#include "sessions/listener.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::engine {

inline constexpr std::size_t kRunOutputBytes = 524'288;
inline constexpr std::size_t kTrimmedOutputBytes = 8'192;
inline constexpr std::size_t kRunsKept = 60;
inline constexpr std::size_t kUntrimmedRuns = 5;
inline constexpr std::size_t kUntrimmedActivities = 20;
inline constexpr std::chrono::milliseconds kNextStepDelay{250};
inline constexpr std::string_view kNextStepTitle = "Decidiendo el siguiente paso";
inline constexpr std::string_view kNoIntegrationMessage =
    "No se pudo leer el resultado: esta shell no informa de sus comandos. Abre la terminal para "
    "ver la salida.";

// The engine: it listens to every session terminal and turns the commands shells report into
// runs, and it starts the work that follows a run or a read on its own.
class RunEngine : public sessions::TerminalListener {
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

  // The run's log could not be created: true the first time, when the failure is to be told.
  // Later chunks of that run are not logged (each attempt tries a thousand names).
  [[nodiscard]] bool note_log_failure(const std::string& activity_id, std::uint64_t run_started);
  [[nodiscard]] bool log_failed(const std::string& activity_id, std::uint64_t run_started);
  void forget_log_failure(const std::string& activity_id);

  // The longest time one output chunk held the activity store lock, for the benchmarks.
  [[nodiscard]] std::chrono::nanoseconds longest_output_hold() const {
    return std::chrono::nanoseconds(longest_hold_ns_.load(std::memory_order_relaxed));
  }
  void note_output_hold(std::chrono::nanoseconds held);

 private:
  std::mutex failed_mutex_;
  std::set<std::pair<std::string, std::uint64_t>> failed_logs_;
  std::atomic<std::int64_t> longest_hold_ns_{0};
};

// The engine without runs: it keeps the sessions right, records no run and starts nothing. The
// application state holds it until start-up puts the engine in place; what measures or tests
// the sessions alone keeps it.
class SessionsOnlyEngine final : public RunEngine {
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

// Records the name of a run's log file, without publishing; a gone run drops it.
void set_run_log(activities::ActivityStore& store, std::string_view activity_id, std::string name,
                 std::size_t run_index);

// Older runs of the folder's activities beyond its newest 20 with runs keep only their last
// 8,192 bytes; running runs are never cut.
void trim_folder_outputs(AppState& state, const std::string& folder);

// The output kept in a run after a chunk: the last part within `cap`, from a line start, and
// whether anything was cut. Grows the text in place.
bool append_run_output(activities::TermRun& run, std::string_view text,
                       std::size_t cap = kRunOutputBytes);

}  // namespace tevask::engine
