// The detached threads that fill completion's caches (name lists, help texts, PowerShell
// parameters, Docker names): nobody joins them, and a request never waits for one.
#pragma once

#include <functional>

namespace tevask::complete {

// Starts `job` on a detached thread. False when the system refuses a thread: the caller then
// undoes its "loading" mark so that a later request tries again.
[[nodiscard]] bool run_in_background(std::function<void()> job);

// Waits until no background job runs: for tests and benchmarks, which must see a refresh end
// without guessing how long it takes.
void wait_for_background();

}  // namespace tevask::complete
