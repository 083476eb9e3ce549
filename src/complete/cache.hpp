// Name lists too slow to build while the user types (programs on PATH, PowerShell commands):
// each cache answers at once with what it holds and refreshes itself on a background thread.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tevask::complete {

struct NameCache {
  std::mutex mutex;
  std::vector<std::string> names;
  std::optional<std::chrono::steady_clock::time_point> filled_at;
  std::atomic<bool> refreshing{false};
};

using NameLoader = std::function<std::vector<std::string>()>;

// A copy of the list; when it was never filled or is older than `max_age`, starts one refresh
// unless one is running. Never blocks on the refresh.
[[nodiscard]] std::vector<std::string> cached_names(NameCache& cache, std::chrono::seconds max_age,
                                                    NameLoader loader);

[[nodiscard]] NameCache& program_names_cache();
[[nodiscard]] NameCache& powershell_names_cache();

// The executable files in the folders of the start-up PATH: sorted, without repeats.
[[nodiscard]] std::vector<std::string> list_path_executables();
// The cmdlets, functions and aliases of PowerShell, when it is installed.
[[nodiscard]] std::vector<std::string> list_powershell_commands();

// Starts the first refreshes at start-up, so the composer's first completion finds them under
// way.
void warm_up(std::string_view shell_display_name);

}  // namespace tevask::complete
