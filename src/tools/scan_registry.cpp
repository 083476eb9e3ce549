/*
 * Guards one process-wide map of shared entries with a mutex: registering and unregistering change
 * the map, while scan_progress reads an entry's atomics or sets its cancel flag.
 */
#include "tools/scan_registry.hpp"

#include <utility>

namespace tevask::tools {

ScanRegistry& scan_registry() {
  static ScanRegistry* registry = new ScanRegistry();
  return *registry;
}

void register_scan(const std::string& id, std::shared_ptr<ScanEntry> entry) {
  auto& registry = scan_registry();
  // Declared before the guard, because locals are destroyed in reverse order.
  std::shared_ptr<ScanEntry> replaced;
  std::lock_guard lock(registry.mutex);
  auto [it, added] = registry.entries.try_emplace(id, entry);
  // The replaced entry is let go of after the lock, by `replaced`'s end.
  if (!added) replaced = std::exchange(it->second, std::move(entry));
}

void unregister_scan(const std::string& id, const std::shared_ptr<ScanEntry>& entry) {
  auto& registry = scan_registry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.entries.find(id);
  // Compares pointers, not counters, so just the very same entry is erased.
  if (it != registry.entries.end() && it->second == entry) registry.entries.erase(it);
}

std::optional<ScanCounts> scan_progress(std::string_view id, bool cancel) {
  auto& registry = scan_registry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.entries.find(id);
  if (it == registry.entries.end()) return std::nullopt;
  if (cancel) it->second->cancel = true;
  ScanCounts counts;
  // Two separate loads: the scan may advance between them.
  counts.items = it->second->items.load();
  counts.bytes = it->second->bytes.load();
  return counts;
}

}  // namespace tevask::tools
