/*
 * Wraps the pthread and signal calls for naming threads, running work on a stack of a chosen size
 * and ignoring SIGPIPE.
 */
#include "host/threads.hpp"

#include <pthread.h>
#include <signal.h>

namespace tevask::host {

void name_this_thread(const char* name) {
  pthread_setname_np(pthread_self(), name);
}

bool run_on_own_stack(std::size_t stack_bytes, const char* name,
                      const std::function<void()>& work) {
  // Lives in the caller's frame and only points at `work`; the join below keeps both alive until
  // the thread ends.
  struct Job {
    const char* name;
    const std::function<void()>* work;
  } job{name, &work};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  auto body = [](void* arg) -> void* {
    auto* j = static_cast<Job*>(arg);
    name_this_thread(j->name);
    (*j->work)();
    return nullptr;
  };
  pthread_t thread;
  bool started = pthread_create(&thread, &attr, body, &job) == 0;
  pthread_attr_destroy(&attr);
  if (started) pthread_join(thread, nullptr);
  return started;
}

void ignore_broken_pipes() {
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace tevask::host
