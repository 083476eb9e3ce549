// Running folder inspections by scan id, so the page can poll their progress and cancel them.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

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

}  // namespace tevask::tools
