#include "base/runtime.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

namespace tevask {
namespace {

// A gate the held calls wait at, and the counts a test reads while they wait.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  std::size_t inside = 0, most_inside = 0, done = 0;

  void enter_and_wait() {
    std::unique_lock lock(mutex);
    most_inside = std::max(most_inside, ++inside);
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
    --inside;
    ++done;
    changed.notify_all();
  }
  void wait_until(const std::function<bool()>& condition) {
    std::unique_lock lock(mutex);
    changed.wait(lock, condition);
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

// Calls held by one silent peer take a lane's share of threads and queue the rest, in order;
// another lane still runs at once; nested work is never queued behind its caller; and every
// queued call runs once the peer answers.
TEST(WaitingLanes, HeldCallsTakeABoundedShareAndOtherLanesGoOn) {
  constexpr std::size_t kHeld = runtime::kWaitingPerLane * 4;
  Gate gate;
  for (std::size_t i = 0; i < kHeld; ++i)
    runtime::spawn_waiting("test-silent", [&gate] { gate.enter_and_wait(); });
  gate.wait_until([&] { return gate.inside == runtime::kWaitingPerLane; });
  EXPECT_GE(runtime::waiting_load().queued, kHeld - runtime::kWaitingPerLane);

  std::promise<bool> other_ran;
  runtime::spawn_waiting("test-other", [&other_ran] {
    // Work started from a waiting thread on a full lane still starts.
    std::promise<void> nested;
    runtime::spawn_waiting("test-silent", [&nested] { nested.set_value(); });
    nested.get_future().wait();
    other_ran.set_value(true);
  });
  EXPECT_TRUE(other_ran.get_future().get());

  gate.release();
  gate.wait_until([&] { return gate.done == kHeld; });
  EXPECT_EQ(gate.most_inside, runtime::kWaitingPerLane);
}

}  // namespace
}  // namespace tevask
