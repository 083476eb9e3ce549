#include "base/runtime.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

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

// Every item is worked on exactly once, in ranges no longer than a chunk, whatever the chunk's
// size against the count; one thread held on its first chunk leaves the rest to the others.
TEST(ParallelChunks, EachItemOnceAndAHeldThreadDoesNotHoldTheRest) {
  const struct {
    std::size_t n, chunk;
  } cases[] = {{0, 16}, {1, 16}, {15, 16}, {17, 16}, {3000, 16}, {3001, 7}, {100, 0}};
  for (const auto& c : cases) {
    std::vector<std::atomic<int>> seen(c.n);
    std::atomic<bool> too_long{false};
    runtime::parallel_chunks(c.n, c.chunk, [&](std::size_t begin, std::size_t end) {
      if (end - begin > std::max<std::size_t>(1, c.chunk)) too_long = true;
      for (std::size_t i = begin; i < end; ++i) ++seen[i];
    });
    EXPECT_FALSE(too_long) << c.n << "/" << c.chunk;
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const auto& v) { return v == 1; }))
        << c.n << "/" << c.chunk;
  }

  // The first chunk waits until every other chunk is done, which only other threads can do.
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: one thread";
  constexpr std::size_t kItems = 64, kChunk = 4;
  std::atomic<std::size_t> others{0};
  std::mutex mutex;
  std::condition_variable changed;
  runtime::parallel_chunks(kItems, kChunk, [&](std::size_t begin, std::size_t end) {
    std::unique_lock lock(mutex);
    if (begin == 0) {
      changed.wait(lock, [&] { return others == kItems - kChunk; });
      return;
    }
    others += end - begin;
    changed.notify_all();
  });
  EXPECT_EQ(others, kItems - kChunk);
}

}  // namespace
}  // namespace tevask
