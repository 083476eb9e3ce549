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
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "activities/action.hpp"
#include "activities/store.hpp"
#include "ai/provider.hpp"
#include "sessions/engine.hpp"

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
    "Esta shell no informa de sus comandos: abre la terminal para ver la salida.";

// The work other parts of the engine own, wired by start-up. An empty hook does nothing: a
// built-in action then stays as its starter left it, an agent task waits for its next step.
struct EngineHooks {
  // Starts a built-in action (large files, git status, scripts, terminal) on a blocking worker;
  // from then on it owns the activity.
  std::function<void(const std::shared_ptr<AppState>&, const std::string& activity_id,
                     const activities::Action&)>
      run_catalog_action;
  // Starts the task's next agent step after `delay`; returns at once.
  std::function<void(const std::shared_ptr<AppState>&, const std::string& activity_id, ai::Provider,
                     const std::string& model, std::chrono::milliseconds delay)>
      spawn_agent_step;
  // Starts the explanation of a failed run again for an activity that explains one, with its
  // stored (already redacted) text; returns at once.
  std::function<void(const std::shared_ptr<AppState>&, const std::string& activity_id,
                     const std::string& explain, ai::Provider, const std::string& model)>
      spawn_explain_failure;
};

class RunEngine final : public sessions::Engine {
 public:
  explicit RunEngine(EngineHooks hooks = {}) : hooks_(std::move(hooks)) {}

  void on_terminal_event(const std::shared_ptr<AppState>& state, const std::string& session_id,
                         term::TerminalEvent event) override;
  // A new quick activity for the command, typed into the target's terminal of the folder.
  Result<void> launch_command(const std::shared_ptr<AppState>& state, const std::string& folder,
                              const std::string& command, const sessions::Target& target) override;

  // Set before the first terminal opens; read by terminal threads afterwards.
  [[nodiscard]] const EngineHooks& hooks() const { return hooks_; }
  void set_hooks(EngineHooks hooks) { hooks_ = std::move(hooks); }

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
  EngineHooks hooks_;
  std::mutex failed_mutex_;
  std::set<std::pair<std::string, std::uint64_t>> failed_logs_;
  std::atomic<std::int64_t> longest_hold_ns_{0};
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
