// Percentiles of measured times.
#pragma once

#include <algorithm>
#include <vector>

namespace tevask::bench {

// Sorts its own copy and takes the nearest rank: 400 values at p = 0.99 give 395.01 + 0.5, index
// 395.
inline double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

}  // namespace tevask::bench
