// The report queries of the tools panel: one command, many small questions about the machine
// or a folder, each named by a kind and given at most one text of input. Reports only read.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace tevask::reports {

inline constexpr std::size_t kMaxQueryInput = 8192;
// The cache walk stops once more than this many whole seconds have passed.
inline constexpr std::chrono::seconds kCacheWalkLimit{8};

// Checks the folder and the input, then runs the kind's report. Blocking.
[[nodiscard]] Result<Json> run_report_query(const std::string& folder, const std::string& kind,
                                            const std::string& input);

// The size of the tree at `path`, links not followed: {path, size, omitted}.
[[nodiscard]] Json cache_size(const std::string& path,
                              std::chrono::seconds limit = kCacheWalkLimit);

}  // namespace tevask::reports
