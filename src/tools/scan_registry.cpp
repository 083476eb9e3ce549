#include "tools/scan_registry.hpp"

namespace tevask::tools {

ScanRegistry& scan_registry() {
  static ScanRegistry* registry = new ScanRegistry();
  return *registry;
}

}  // namespace tevask::tools
