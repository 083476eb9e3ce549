// Running folder inspections by scan id, so the page can poll their progress and cancel them.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tevask::tools {

struct ScanEntry {
  std::atomic<std::uint64_t> items{0};
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<bool> cancel{false};
};

struct ScanRegistry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<ScanEntry>, std::less<>> entries;
};

// Created empty on first use, by either side.
[[nodiscard]] ScanRegistry& scan_registry();

// Stores `entry` under `id`, replacing (and letting go of) any entry stored there.
void register_scan(const std::string& id, std::shared_ptr<ScanEntry> entry);
// Removes the entry stored under `id` only if it is `entry`: a later scan that reused the id
// keeps its own.
void unregister_scan(const std::string& id, const std::shared_ptr<ScanEntry>& entry);

struct ScanCounts {
  std::uint64_t items = 0;
  std::uint64_t bytes = 0;
};

// A running scan's counters, items read before bytes, after setting its cancel flag when asked;
// none for an id with no entry (never registered, or the scan has ended). The registry lock is
// held for the lookup only: the scan updates its counters without it.
[[nodiscard]] std::optional<ScanCounts> scan_progress(std::string_view id, bool cancel);

}  // namespace tevask::tools
