// How a save that fails is said and mended: once per failure episode, one line on stderr and one
// notice for the page with the system's reason; then the file is written again after a growing
// pause until a save works, which ends the episode, so a later failure is said again. The page
// was told its change is kept, so a disk that recovers gets it without another change.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/result.hpp"

namespace tevask::host {

// The pauses before the saves of a failure episode: `first`, then each twice the one before, up
// to `longest`.
struct Backoff {
  std::chrono::milliseconds first{1000};
  std::chrono::milliseconds longest{60'000};
};

class SaveReport {
 public:
  // Receives the notice's sentence; called with no lock held.
  using Notice = std::function<void(const std::string& text)>;

  // `file`: the file's name, for the stderr line.
  explicit SaveReport(std::string file);
  SaveReport(const SaveReport&) = delete;
  SaveReport& operator=(const SaveReport&) = delete;

  // Start-up: where notices go. Without one only stderr hears of a failure.
  void set_notice(Notice notice);
  // Start-up: how the file is written again. `save` runs on a thread of its own after each
  // pause of a failure episode and reports through `note`, as every save does; it holds what
  // it saves weakly and does nothing once that is gone. Without one nothing is retried.
  void set_retry(std::function<void()> save, Backoff backoff = {});
  // The orderly exit: no retry starts from now on, so the exit's own save is the last.
  void stop_retrying();
  // The outcome of one save; `saved`'s error names the file and the system's reason.
  void note(const Result<void>& saved);
  // The last save failed: the file lacks what the page was told is kept.
  [[nodiscard]] bool failing();

 private:
  struct Retry;
  const std::string file_;
  std::mutex mutex_;
  bool failing_ = false;
  Notice notice_;
  // Shared with a retry waiting out its pause, which may outlive this report.
  std::shared_ptr<Retry> retry_;
};

// The sentence the page shows for a save that failed.
[[nodiscard]] std::string save_failed_notice(const std::string& reason);

}  // namespace tevask::host
