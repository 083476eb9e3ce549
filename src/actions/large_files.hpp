// The largest-files scan: one walk of a folder tree that finds its largest files, how the bytes
// spread over the top-level folders and what could not be read. Links are never followed, and
// only regular files are counted; nothing but folders is ever opened.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "activities/dialogue.hpp"
#include "activities/results.hpp"

namespace tevask::actions {

// Dependency, build and cache folders left out on request.
inline constexpr std::array<std::string_view, 13> kTechnicalDirNames = {
    "node_modules", ".git", "target",      "dist",   "build",   ".next", ".nuxt",
    ".venv",        "venv", "__pycache__", ".cache", ".gradle", ".turbo"};

inline constexpr std::string_view kRootLabel = "Archivos en la raíz";
inline constexpr std::string_view kRestLabel = "Resto";
inline constexpr std::size_t kMaxSkippedEntries = 50;

// Called on the scanning thread with the counters so far; the progress lives for the call only.
using ScanProgressFn = std::function<void(const activities::Progress&)>;

// Walks `root` depth first until it is done or `cancel` is set; always gives a whole result,
// partial when cancelled. `progress` is called at most once per `interval`, never at the end:
// the caller publishes the result itself. Blocks; run it on a thread that may.
[[nodiscard]] activities::LargeFilesResult scan_large_files(std::string_view root,
                                                            std::uint32_t limit,
                                                            bool hide_technical,
                                                            const std::atomic<bool>& cancel,
                                                            std::chrono::nanoseconds interval,
                                                            const ScanProgressFn& progress);

// "Ya no existe", "Sin permiso de lectura", else the system's text for `error` (an errno).
[[nodiscard]] std::string skip_reason(int error);

// Whether a folder name is one of the technical names: same byte length, ASCII letters
// compared without case, every other byte exactly.
[[nodiscard]] bool is_technical_dir(std::string_view name);

// Paths compared component by component, each by its bytes; a path that is the start of
// another orders first. The tie-break of every equal size.
[[nodiscard]] bool path_less(std::string_view a, std::string_view b);

// The largest `keep` files met, as (size, path): a later file of equal size never displaces one
// already kept; a larger one displaces the smallest, the first in path order among equals.
class LargestFiles {
 public:
  explicit LargestFiles(std::size_t keep) : keep_(keep == 0 ? 1 : keep) {}
  // Whether a file of `size` would be kept, so the caller builds its path only then.
  [[nodiscard]] bool wants(std::uint64_t size) const;
  void add(std::uint64_t size, std::string path);
  // Largest first, equal sizes in path order; empties the set.
  [[nodiscard]] std::vector<std::pair<std::uint64_t, std::string>> take_sorted();

 private:
  std::size_t keep_;
  std::vector<std::pair<std::uint64_t, std::string>> heap_;  // smallest on top
};

}  // namespace tevask::actions
