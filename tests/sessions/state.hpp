// An application state built in the test process, as the setup hook builds it, on a temporary
// data folder and a sink that records every activity event.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <cstdlib>
#include <string>

#include "activities/events.hpp"
#include "app/state.hpp"
#include "sessions/lifecycle.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace tevask::sessions::testing {

// Events can arrive from threads other than the test's, so both methods lock. take() hands over
// what has gathered and leaves the list empty, so each call gives only what is new.
class RecordingSink final : public activities::EngineEventSink {
 public:
  void emit(activities::EngineEvent event) override {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::vector<activities::EngineEvent> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<activities::EngineEvent> events_;
};

// Shells started in the test process read their start-up files from this home.
class ScopedHome {
 public:
  explicit ScopedHome(const std::filesystem::path& home) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    ::setenv("HOME", home.c_str(), 1);
  }
  ~ScopedHome() {
    // An unset HOME is kept apart from an empty one: with no old value the variable is removed
    // again instead of being set to "".
    if (old_)
      ::setenv("HOME", old_->c_str(), 1);
    else
      ::unsetenv("HOME");
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  std::optional<std::string> old_;
};

// The order of the members matters. home is built from dir, and destruction runs backwards, so the
// state goes first and the temporary folder last. The destructor stops the terminals before that,
// while their folders and HOME still stand. Building it does not tie the sessions file to
// data_dir(); a test calls load_saved_sessions for that.
struct LocalState {
  LocalState() {
    // ScopedHome has already pointed HOME at this path, because members are initialised before the
    // body runs. The folder has to exist before a shell starts.
    std::filesystem::create_directories(dir.path() / "home");
    state = std::make_shared<AppState>();
    state->settings = std::make_unique<settings::SettingsStore>(dir.path() / "settings.json",
                                                                settings::Settings{});
    state->events = std::make_shared<activities::EventHub>(sink);
    state->activities = std::make_unique<activities::ActivityStore>(state->events);
    setup_sessions(state);
    std::filesystem::create_directories(data_dir());
    state->terminals->set_integration_folder(data_dir() / "shell-integration");
    state->terminals->set_integration_wait(std::chrono::milliseconds(2000));
  }

  ~LocalState() { stop_terminals(*state); }
  LocalState(const LocalState&) = delete;
  LocalState& operator=(const LocalState&) = delete;

  [[nodiscard]] std::filesystem::path data_dir() const { return dir.path() / "data"; }

  test::TempDir dir;
  ScopedHome home{dir.path() / "home"};
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<AppState> state;
};

inline SavedSession saved(std::optional<std::string> id, std::string folder, std::uint32_t number,
                          std::uint64_t used = 0, std::optional<std::string> cwd = std::nullopt,
                          std::string screen = {}) {
  // Filled by position, so the order must follow the fields of SavedSession. The fourth, the name,
  // is left unset.
  return {std::move(id), std::move(folder), number, std::nullopt, std::move(cwd),
          used,          std::move(screen)};
}

// A running quick activity of the folder with one running run of `command`.
inline std::string running_activity(activities::ActivityStore& store, const std::string& folder,
                                    const std::string& command, std::uint64_t started = 123) {
  auto a = store
               .create_activity(folder, activities::Origin::quick(), std::nullopt,
                                activities::Action::exec(command, ""),
                                activities::ActivityStatus::Running, command)
               .value();
  (void)store.with_activity(a.id, [&](activities::Activity& x) {
    activities::TermRun run;
    run.command = command;
    run.running = true;
    run.started_at = started;
    x.runs.push_back(run);
  });
  return a.id;
}

using test::eventually;

}  // namespace tevask::sessions::testing
