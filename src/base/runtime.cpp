#include "base/runtime.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

namespace tevask::runtime {
namespace {

thread_local bool t_blocking_thread = false;

struct Pools {
  asio::thread_pool tasks{std::max(4u, std::thread::hardware_concurrency())};
  asio::thread_pool blocking{32};
};

// Never destroyed: workers may still be finishing when the process exits, and joining them
// from a static destructor would hang the exit.
Pools& pools() {
  static Pools* p = new Pools();
  return *p;
}

}  // namespace

void spawn(std::function<void()> work) {
  asio::post(pools().tasks, std::move(work));
}

void spawn_blocking(std::function<void()> work) {
  asio::post(pools().blocking, [work = std::move(work)] {
    t_blocking_thread = true;
    work();
  });
}

void after(std::chrono::milliseconds delay, std::function<void()> work) {
  auto timer = std::make_shared<asio::steady_timer>(pools().tasks.get_executor(), delay);
  timer->async_wait([timer, work = std::move(work)](const std::error_code& ec) {
    if (!ec) work();
  });
}

namespace {

// A thread that cannot be made leaves the work to the blocking pool: late, rather than lost.
void start_thread(std::function<void()> work) {
  try {
    std::thread([work]() mutable {
      t_blocking_thread = true;
      work();
    }).detach();
  } catch (const std::system_error&) {
    spawn_blocking(std::move(work));
  }
}

}  // namespace

namespace {

thread_local bool t_waiting_thread = false;

// The lanes' counts and queues. A lane's thread, once its work is done, takes the next queued
// call of its lane before it ends, so a lane never holds more than its share of threads.
struct Lanes {
  struct Lane {
    std::size_t running = 0;
    std::deque<std::function<void()>> queued;
  };
  std::mutex mutex;
  std::map<std::string, Lane, std::less<>> lanes;
};

Lanes& lanes() {
  static Lanes* l = new Lanes();  // never destroyed, as the pools
  return *l;
}

void run_lane(std::string lane, std::function<void()> work) {
  t_waiting_thread = true;
  for (;;) {
    work();
    work = nullptr;  // what the call captured is released before the next one waits
    auto& all = lanes();
    std::lock_guard lock(all.mutex);
    auto it = all.lanes.find(lane);
    if (it->second.queued.empty()) {
      if (--it->second.running == 0) all.lanes.erase(it);
      t_waiting_thread = false;  // the blocking pool's thread, when no thread could be made
      return;
    }
    work = std::move(it->second.queued.front());
    it->second.queued.pop_front();
  }
}

}  // namespace

void spawn_waiting(std::string_view lane, std::function<void()> work) {
  if (t_waiting_thread) {
    start_thread([work = std::move(work)] {
      t_waiting_thread = true;
      work();
    });
    return;
  }
  auto& all = lanes();
  {
    std::lock_guard lock(all.mutex);
    auto it = all.lanes.find(lane);
    if (it == all.lanes.end()) it = all.lanes.emplace(std::string(lane), Lanes::Lane{}).first;
    if (it->second.running >= kWaitingPerLane) {
      it->second.queued.push_back(std::move(work));
      return;
    }
    ++it->second.running;
  }
  start_thread([lane = std::string(lane), work = std::move(work)]() mutable {
    run_lane(std::move(lane), std::move(work));
  });
}

WaitingLoad waiting_load() {
  auto& all = lanes();
  std::lock_guard lock(all.mutex);
  WaitingLoad load;
  for (const auto& [name, lane] : all.lanes) {
    load.running += lane.running;
    load.queued += lane.queued.size();
  }
  return load;
}

namespace {

std::mutex delay_hook_mutex;
std::function<void(std::chrono::milliseconds)> delay_hook;

void wait_out(std::chrono::milliseconds delay) {
#ifdef TEVASK_TEST_HOOKS
  std::function<void(std::chrono::milliseconds)> hook;
  {
    std::lock_guard lock(delay_hook_mutex);
    hook = delay_hook;
  }
  if (hook) {
    hook(delay);  // outside the lock: it waits for the test
    return;
  }
#endif
  std::this_thread::sleep_for(delay);
}

}  // namespace

void set_delay_hook(std::function<void(std::chrono::milliseconds)> hook) {
  std::lock_guard lock(delay_hook_mutex);
  delay_hook = std::move(hook);
}

void thread_after(std::chrono::milliseconds delay, std::function<void()> work) {
  start_thread([delay, work = std::move(work)] {
    wait_out(delay);
    work();
  });
}

bool on_blocking_pool() {
  return t_blocking_thread;
}

void parallel_ranges(std::size_t n, std::size_t min_per_thread,
                     const std::function<void(std::size_t, std::size_t)>& work) {
  std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  threads =
      std::min(threads, std::max<std::size_t>(1, n / std::max<std::size_t>(1, min_per_thread)));
  if (threads <= 1) {
    work(0, n);
    return;
  }
  std::vector<std::thread> helpers;
  std::size_t per = (n + threads - 1) / threads;
  for (std::size_t t = 1; t < threads; ++t) {
    std::size_t begin = std::min(n, t * per), end = std::min(n, begin + per);
    helpers.emplace_back([&work, begin, end] { work(begin, end); });
  }
  work(0, std::min(n, per));
  for (auto& h : helpers) h.join();
}

void parallel_chunks(std::size_t n, std::size_t chunk,
                     const std::function<void(std::size_t, std::size_t)>& work) {
  chunk = std::max<std::size_t>(1, chunk);
  std::atomic<std::size_t> next{0};
  std::size_t chunks = (n + chunk - 1) / chunk;
  parallel_ranges(chunks, 2, [&](std::size_t, std::size_t) {
    for (std::size_t begin; (begin = next.fetch_add(chunk)) < n;)
      work(begin, std::min(n, begin + chunk));
  });
}

}  // namespace tevask::runtime
