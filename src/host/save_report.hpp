// How a save that fails is said: once per failure episode, one line on stderr and one notice for
// the page with the system's reason; a save that works ends the episode, so a later failure is
// said again. Nothing is retried here: the next save of the file tries again.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "base/result.hpp"

namespace tevask::host {

class SaveReport {
 public:
  // Receives the notice's sentence; called with no lock held.
  using Notice = std::function<void(const std::string& text)>;

  // `file`: the file's name, for the stderr line.
  explicit SaveReport(std::string file) : file_(std::move(file)) {}
  SaveReport(const SaveReport&) = delete;
  SaveReport& operator=(const SaveReport&) = delete;

  // Start-up: where notices go. Without one only stderr hears of a failure.
  void set_notice(Notice notice);
  // The outcome of one save; `saved`'s error names the file and the system's reason.
  void note(const Result<void>& saved);

 private:
  const std::string file_;
  std::mutex mutex_;
  bool failing_ = false;
  Notice notice_;
};

// The sentence the page shows for a save that failed.
[[nodiscard]] std::string save_failed_notice(const std::string& reason);

}  // namespace tevask::host
