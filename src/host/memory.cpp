#include "host/memory.hpp"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "host/threads.hpp"

namespace tevask::host {
namespace {

std::atomic<std::size_t> churn{0};

// Below this much churn a trim is not worth its walk of the heap.
constexpr std::size_t kTrimAfterBytes = 4u << 20;
constexpr auto kSettle = std::chrono::seconds(2);

}  // namespace

void bound_allocator() {
  mallopt(M_ARENA_MAX, 4);
  // A fixed threshold also stops glibc from raising it after each large free, which is what
  // moves a flood's buffers into the arenas for good.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

void note_churn(std::size_t bytes) {
  churn.fetch_add(bytes, std::memory_order_relaxed);
}

void start_trimmer() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::thread([] {
      name_this_thread("mem-trim");
      std::size_t since_trim = 0;
      // The most the arenas held in use since the last trim, as seen at each tick. Queues
      // drained and buffers dropped after the burst's own trim free much more than it could
      // give back: a heap that held this much more than it holds now is trimmed again.
      std::size_t high = 0;
      for (;;) {
        std::this_thread::sleep_for(kSettle);
        const std::size_t recent = churn.exchange(0, std::memory_order_relaxed);
        since_trim += recent;
        const std::size_t in_use = mallinfo2().uordblks;
        high = std::max(high, in_use);
        // Trim once the burst is over, not while it runs: the next chunk would take it back.
        if (recent == 0 && (since_trim >= kTrimAfterBytes || high - in_use >= kTrimAfterBytes)) {
          malloc_trim(0);
          since_trim = 0;
          high = in_use;
        }
      }
    }).detach();
  });
}

}  // namespace tevask::host
