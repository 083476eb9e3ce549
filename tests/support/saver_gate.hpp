// Holds the debounced savers until the test lets them through, and counts them: a save is
// scheduled, and reaches the disk, when the test says, whatever the machine's speed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

#include "base/runtime.hpp"

namespace tevask::test {

class SaverGate {
 public:
  // Closed: every saver of that delay waits at the gate (a saver another test left behind may
  // be among them; the counts of a store's own saves tell its saves apart).
  explicit SaverGate(std::chrono::milliseconds delay) {
    runtime::set_delay_hook([s = s_, delay](std::chrono::milliseconds d) {
      if (d != delay) {
        std::this_thread::sleep_for(d);
        return;
      }
      std::unique_lock lock(s->mutex);
      ++s->arrived;
      s->changed.notify_all();
      s->changed.wait(lock, [&] { return s->open; });
    });
  }
  // Savers still waiting go on; later ones sleep their delay again.
  ~SaverGate() {
    runtime::set_delay_hook({});
    open();
  }
  SaverGate(const SaverGate&) = delete;
  SaverGate& operator=(const SaverGate&) = delete;

  void open() {
    std::lock_guard lock(s_->mutex);
    s_->open = true;
    s_->changed.notify_all();
  }
  void close() {
    std::lock_guard lock(s_->mutex);
    s_->open = false;
  }
  // Waits until `n` savers have reached the gate; false only for a test that would hang.
  bool wait_arrived(std::size_t n) {
    std::unique_lock lock(s_->mutex);
    return s_->changed.wait_for(lock, std::chrono::seconds(60), [&] { return s_->arrived >= n; });
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    std::size_t arrived = 0;
  };
  // Shared with the hook: a saver still inside it keeps what it waits on.
  std::shared_ptr<Shared> s_ = std::make_shared<Shared>();
};

}  // namespace tevask::test
