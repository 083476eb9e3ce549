/*
 * Runs jobs on detached threads and counts them, so that a caller can wait until the count is back
 * at zero. The count is shared by the whole process and guarded by one mutex.
 */
#include "complete/background.hpp"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace tevask::complete {
namespace {

struct Jobs {
  std::mutex mutex;
  std::condition_variable idle;
  int running = 0;
};

// Never destroyed: a detached job may still end while the process exits.
Jobs& jobs() {
  static Jobs* all = new Jobs();
  return *all;
}

}  // namespace

bool run_in_background(std::function<void()> job) {
  auto& all = jobs();
  {
    std::lock_guard lock(all.mutex);
    // Counted before the thread exists; otherwise wait_for_background could see zero while a job
    // is about to start.
    ++all.running;
  }
  auto finished = [&all] {
    {
      std::lock_guard lock(all.mutex);
      --all.running;
    }
    all.idle.notify_all();
  };
  try {
    std::thread([job = std::move(job), finished] {
      job();
      finished();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    // No thread will run to take the count back, so it is done here; a waiter would otherwise
    // hang.
    finished();
    return false;
  }
}

void wait_for_background() {
  auto& all = jobs();
  std::unique_lock lock(all.mutex);
  all.idle.wait(lock, [&] { return all.running == 0; });
}

}  // namespace tevask::complete
