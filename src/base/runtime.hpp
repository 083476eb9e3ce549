// The asynchronous runtime: a pool for command tasks, a separate pool for blocking work (files,
// pseudo-terminals), threads of their own for work that waits on a peer, and timers. Created on
// first use, lives until the process ends.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <string_view>
#include <type_traits>

namespace tevask::runtime {

// Runs `work` as a command task.
void spawn(std::function<void()> work);

// Runs `work` on the blocking pool without waiting for it.
void spawn_blocking(std::function<void()> work);

// Runs `work` on a task worker once `delay` has passed.
void after(std::chrono::milliseconds delay, std::function<void()> work);

// Runs `work` on a thread of its own, for work that waits on a peer: a server, a child process,
// a desktop service, a user's answer. One that never answers then holds only this thread, never
// a slot of the pools that other commands need. Blocking work called from it runs in place.
// Each lane (a command's name, a kind of engine work) runs at most `kWaitingPerLane` at once and
// queues the rest in order, so thousands of calls held by one silent server cost a bounded
// number of threads while other lanes go on. Work started from a waiting thread is not queued:
// its caller may be waiting for it.
inline constexpr std::size_t kWaitingPerLane = 32;
void spawn_waiting(std::string_view lane, std::function<void()> work);

// How many threads the waiting lanes run now and how many calls they hold queued.
struct WaitingLoad {
  std::size_t running = 0;
  std::size_t queued = 0;
};
[[nodiscard]] WaitingLoad waiting_load();

// Runs `work` on a thread of its own once `delay` has passed: the debounced savers, which must
// reach the disk in time whatever the pools are busy with.
void thread_after(std::chrono::milliseconds delay, std::function<void()> work);

// A test seam: when set, `thread_after` calls it with the delay instead of sleeping, so a test
// decides when a debounced save wakes and counts the saves scheduled. Test-hook builds only.
void set_delay_hook(std::function<void(std::chrono::milliseconds)> hook);

// Splits [0, n) into ranges run at once on short-lived threads (the calling thread takes one),
// and returns when all are done. For large, independent work at start-up and for big answers;
// `min_per_thread` keeps small jobs on one thread.
void parallel_ranges(std::size_t n, std::size_t min_per_thread,
                     const std::function<void(std::size_t begin, std::size_t end)>& work);

// Like `parallel_ranges`, but the threads take [0, n) `chunk` items at a time as they finish,
// so a run of heavy items (a folder whose runs printed most) does not leave one thread with
// most of the work while the others wait.
void parallel_chunks(std::size_t n, std::size_t chunk,
                     const std::function<void(std::size_t begin, std::size_t end)>& work);

// True on a thread of the blocking pool or of `spawn_waiting`.
[[nodiscard]] bool on_blocking_pool();

// Moves `work` to the blocking pool and waits for its result. Called from a thread that may
// block already (the blocking pool, a waiting thread) it runs in place, so nested use cannot
// exhaust the pool.
template <class F>
auto blocking(F&& work) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if (on_blocking_pool()) return std::forward<F>(work)();
  std::packaged_task<R()> task(std::forward<F>(work));
  auto result = task.get_future();
  spawn_blocking([&task] { task(); });
  return result.get();
}

}  // namespace tevask::runtime
