// Smoke mode: with TEVASK_BENCH_SMOKE=1 (the test command sets it) every benchmark runs once on a
// small input and checks that it ran and that its results are sane. It never judges a speed:
// the test command runs on loaded machines.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tevask::bench {

[[nodiscard]] inline bool smoke() {
  static const bool on = [] {
    const char* v = std::getenv("TEVASK_BENCH_SMOKE");
    return v != nullptr && std::string_view(v) == "1";
  }();
  return on;
}

// The full-size value, or the small one in smoke mode.
template <class T>
[[nodiscard]] T sized(T full, T small) {
  return smoke() ? small : full;
}

// A result that cannot be right ends the benchmark with status 1, in either mode.
inline void check(bool sane, const char* what) {
  if (sane) return;
  std::fprintf(stderr, "benchmark result is not sane: %s\n", what);
  std::exit(1);
}

}  // namespace tevask::bench
