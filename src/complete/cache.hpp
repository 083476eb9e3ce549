// Name lists too slow to build while the user types (programs on PATH, PowerShell commands):
// each cache answers at once with what it holds and refreshes itself on a background thread.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevask::complete {

inline constexpr std::chrono::seconds kProgramNamesAge{60};
inline constexpr std::chrono::seconds kPowerShellNamesAge{300};

struct NameCache {
  std::mutex mutex;  // guards `names` and `filled_at`, never held while a loader runs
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

// The two caches with their own ages and loaders.
[[nodiscard]] std::vector<std::string> program_names();
[[nodiscard]] std::vector<std::string> powershell_names();

// The executable regular files in the absolute folders of `path` (":"-separated), with a
// trailing .exe, .cmd, .bat, .com or .ps1 taken off: sorted by bytes, without repeats.
[[nodiscard]] std::vector<std::string> list_path_executables_in(std::string_view path);
// The same over the PATH completion searches.
[[nodiscard]] std::vector<std::string> list_path_executables();
// The cmdlets, functions and aliases of the PowerShell on PATH; none without one.
[[nodiscard]] std::vector<std::string> list_powershell_commands();

// Starts the first refreshes at start-up, so the composer's first completion finds them under
// way; the PowerShell list only when the terminals' shell is PowerShell.
void warm_up(std::string_view shell_display_name);

}  // namespace tevask::complete
