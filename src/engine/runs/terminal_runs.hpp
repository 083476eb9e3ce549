// The run side of session terminals: every command a shell reports becomes a run of the
// activity that occupies the session (or of a new quick activity), with its output kept in the
// run, in a log file and in the page's output stream. The engine calls these from its listener.
//
// Locks: the activity store lock is taken only for copies and short changes, never while the
// restore lock is acquired, never together with the sessions, outputs or hub locks, and never
// across a publish; it may be held while the settings lock is taken.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "activities/store.hpp"
#include "ai/provider.hpp"
#include "term/events.hpp"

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

// What the run side keeps between a terminal's events: the runs whose log could not be created,
// and the longest time one output chunk held the activity store lock.
class RunBook {
 public:
  // The run's log could not be created: true the first time, when the failure is to be told.
  // Later chunks of that run are not logged (each attempt tries a thousand names).
  [[nodiscard]] bool note_log_failure(const std::string& activity_id, std::uint64_t run_started);
  [[nodiscard]] bool log_failed(const std::string& activity_id, std::uint64_t run_started);
  void forget_log_failure(const std::string& activity_id);

  // The run that owns what a shell without integration shows, per session: the last line
  // typed blind into it. Setting one gives back the one it replaces.
  struct BlindRun {
    std::string activity_id;
    std::size_t index = 0;
    std::uint64_t started_at = 0;
  };
  std::optional<BlindRun> set_blind_run(const std::string& session_id, std::optional<BlindRun> run);
  [[nodiscard]] std::optional<BlindRun> blind_run(const std::string& session_id);

  // For the benchmarks.
  [[nodiscard]] std::chrono::nanoseconds longest_output_hold() const {
    return std::chrono::nanoseconds(longest_hold_ns_.load(std::memory_order_relaxed));
  }
  void note_output_hold(std::chrono::nanoseconds held);

 private:
  std::mutex failed_mutex_;
  std::set<std::pair<std::string, std::uint64_t>> failed_logs_;
  std::mutex blind_mutex_;
  std::map<std::string, BlindRun> blind_;
  std::atomic<std::int64_t> longest_hold_ns_{0};
};

// The agent step that follows a typed command of a task, for the engine to start.
struct NextStep {
  std::string activity_id;
  ai::Provider provider;
  std::string model;
};

// What the run side made of one terminal event.
struct RunEventOutcome {
  bool handled = false;  // false: the event belongs to the session side alone
  std::optional<NextStep> next;
};

// One event of a session terminal, on the run side.
[[nodiscard]] RunEventOutcome record_run_event(const std::shared_ptr<AppState>& state,
                                               RunBook& book, const std::string& session_id,
                                               const term::TerminalEvent& event);

// The notice for a run whose output could not be written to its log file.
[[nodiscard]] std::string log_lost_notice(std::string_view command);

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
