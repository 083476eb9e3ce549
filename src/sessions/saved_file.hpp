// sessions.json's place and the bookkeeping of its saves, shared by the debounced saver and the
// exit's save.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

#include "host/save_report.hpp"

namespace tevask::sessions {

class SavedFile {
 public:
  // Start-up, once the file was read or kept aside; never set when a damaged file could not be
  // kept, so nothing replaces it in this run.
  void set_path(std::filesystem::path path) {
    std::lock_guard lock(path_mutex_);
    path_ = std::move(path);
  }
  [[nodiscard]] std::optional<std::filesystem::path> path() const {
    std::lock_guard lock(path_mutex_);
    return path_;
  }

  // Start-up with restoring off: the saved terminals were dropped, so nothing they left
  // (interrupted autostart commands) is relaunched in this run.
  void set_discarded() { discarded_ = true; }
  [[nodiscard]] bool discarded() const { return discarded_; }

  // True for the change that schedules the next save; later changes ride along with it.
  [[nodiscard]] bool mark_pending() { return !pending_.exchange(true); }
  void clear_pending() { pending_ = false; }
  [[nodiscard]] bool pending() const { return pending_; }

  // Runs `write` holding the save lock, so two saves never interleave their writes of the file
  // (the one lock a shared file needs); counts it when it gives true.
  template <class F>
  void write(F&& write) {
    std::lock_guard lock(save_mutex_);
    if (std::forward<F>(write)()) ++writes_;
  }
  // Writes made so far, successful or not: for tests and diagnostics.
  [[nodiscard]] std::uint64_t writes() const { return writes_; }
  // How a failed write is said.
  [[nodiscard]] host::SaveReport& report() { return report_; }

 private:
  mutable std::mutex path_mutex_;
  std::optional<std::filesystem::path> path_;
  std::mutex save_mutex_;
  std::atomic<std::uint64_t> writes_{0};
  std::atomic<bool> pending_{false};
  std::atomic<bool> discarded_{false};
  host::SaveReport report_{"sessions.json"};
};

}  // namespace tevask::sessions
