// An application state built in the test process, as the setup hook builds it, on a temporary
// data folder and a sink that records every activity event.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "activities/events.hpp"
#include "model.hpp"
#include "sessions/lifecycle.hpp"
#include "support/temp_dir.hpp"

namespace tevask::sessions::testing {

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

struct LocalState {
  LocalState() {
    state = std::make_shared<AppState>();
    state->settings = std::make_unique<settings::SettingsStore>(std::nullopt, settings::Settings{});
    state->events = sink;
    state->activities = std::make_unique<activities::ActivityStore>(
        std::make_shared<activities::EventHub>(state->events));
    setup_sessions(state);
    std::filesystem::create_directories(data_dir());
  }

  [[nodiscard]] std::filesystem::path data_dir() const { return dir.path() / "data"; }

  test::TempDir dir;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<AppState> state;
};

inline SavedSession saved(std::optional<std::string> id, std::string folder, std::uint32_t number,
                          std::uint64_t used = 0, std::optional<std::string> cwd = std::nullopt,
                          std::string screen = {}) {
  return {std::move(id), std::move(folder), number, std::nullopt, std::move(cwd),
          used,          std::move(screen)};
}

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace tevask::sessions::testing
