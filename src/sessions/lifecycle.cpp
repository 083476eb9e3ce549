/*
 * Sets up the session registry, loads saved sessions and run logs at start, and saves and stops
 * them at exit. setup_sessions creates the registry that save_sessions_at_exit later reads. The
 * save has to precede stop_terminals, because handling a terminal's exit removes its session and,
 * with it, the link to the busy activity.
 */
#include "sessions/lifecycle.hpp"

#include <chrono>
#include <thread>
#include <unordered_set>
#include <vector>

#include "app/state.hpp"
#include "host/dir.hpp"
#include "host/file_probe.hpp"
#include "sessions/saved.hpp"

namespace tevask::sessions {
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kStopWait{3000};

}  // namespace

void setup_sessions(const std::shared_ptr<AppState>& state) {
  state->sessions = std::make_unique<Sessions>(state->events);
  // The state owns the registry and the registry this hook, so a shared pointer here would keep
  // the state alive for good.
  state->sessions->set_on_change(
      [weak = std::weak_ptr<AppState>(state)] { schedule_sessions_save(weak); });
}

void load_sessions_and_logs(AppState& state, const fs::path& data_dir,
                            const activities::HistoryLoad& history) {
  load_saved_sessions(state, data_dir);
  auto folder = data_dir / "outputs";
  (void)host::make_dir(folder);
  if (!host::is_directory(folder.string())) return;  // no run log is written, found or pruned
  state.outputs.set_folder(folder);
  if (history.clean) {
    std::unordered_set<std::string> ids;
    // The ids only: copying every activity here would copy the whole history.
    state.activities->scan_activities([&](const activities::Activity& a) {
      ids.insert(a.id);
      return true;
    });
    state.outputs.delete_orphan_logs(ids);
  }
  state.outputs.prune_outputs();
}

void save_sessions_at_exit(AppState& state) {
  save_open_terminals(state, true);
  for (const auto& s : state.sessions->list_sessions()) {
    if (!s.busy) continue;
    (void)state.activities->update_activity(*s.busy, [](activities::Activity& a) {
      // The run stays marked as running; finish_runs_on_close ends it when the terminal's exit is
      // handled.
      if (!a.runs.empty() && a.runs.back().running) a.runs.back().interrupted = true;
    });
  }
}

void stop_terminals(AppState& state) {
  auto running = state.terminals->close_all();
  // The reader and the exit waiter hold their terminal until they are done.
  auto deadline = std::chrono::steady_clock::now() + kStopWait;
  // Polls until each weak pointer has expired or three seconds have passed, then returns either
  // way.
  while (std::chrono::steady_clock::now() < deadline) {
    std::erase_if(running, [](const auto& w) { return w.expired(); });
    if (running.empty()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace tevask::sessions
