// The one application state every command receives. Built once by the setup hook, shared by
// reference count; long-lived callbacks keep only weak references to it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace tevask {

struct AppState {
  // Serialises the operations that open session terminals for a folder.
  std::mutex restore_lock;
  std::atomic<bool> sessions_save_pending{false};
  std::atomic<bool> closing{false};
  std::atomic<bool> sessions_discarded{false};
};

}  // namespace tevask
