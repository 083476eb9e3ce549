#include "tools/scan_registry.hpp"

namespace tevask::tools {

ScanRegistry& scan_registry() {
  static ScanRegistry* registry = new ScanRegistry();
  return *registry;
}

std::optional<ScanCounts> scan_progress(std::string_view id, bool cancel) {
  auto& registry = scan_registry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.entries.find(id);
  if (it == registry.entries.end()) return std::nullopt;
  if (cancel) it->second->cancel = true;
  ScanCounts counts;
  counts.items = it->second->items.load();
  counts.bytes = it->second->bytes.load();
  return counts;
}

}  // namespace tevask::tools
