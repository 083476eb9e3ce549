// Waiting for what another thread does: `pred` is polled until it holds. The limit only ends a
// test that would otherwise hang; it is far above what a loaded machine needs, so no test waits
// on the machine's speed.
#pragma once

#include <chrono>
#include <thread>

namespace tevask::test {

inline constexpr std::chrono::seconds kPatience{60};

template <class Pred>
bool eventually(Pred&& pred, std::chrono::milliseconds limit = kPatience) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace tevask::test
