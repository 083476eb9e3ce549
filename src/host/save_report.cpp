/*
 * Reports the outcome of saves and retries the failed ones. note first schedules a retry under
 * Retry's mutex, then under the report's own mutex decides whether this failure opens an episode
 * and must be said. The two locks are not held together, and set_retry must have run before a
 * failure for it to be retried.
 */
#include "host/save_report.hpp"

#include <algorithm>
#include <cstdio>

#include "base/runtime.hpp"

namespace tevask::host {

struct SaveReport::Retry {
  std::mutex mutex;
  std::function<void()> save;
  Backoff backoff;
  std::chrono::milliseconds next{0};
  bool scheduled = false;
  bool stopped = false;
};

std::string save_failed_notice(const std::string& reason) {
  std::string text = "No se pudieron guardar los cambios: " + reason;
  if (!text.ends_with('.')) text += '.';
  return text;
}

SaveReport::SaveReport(std::string file)
    : file_(std::move(file)), retry_(std::make_shared<Retry>()) {}

void SaveReport::set_notice(Notice notice) {
  std::lock_guard lock(mutex_);
  notice_ = std::move(notice);
}

void SaveReport::set_retry(std::function<void()> save, Backoff backoff) {
  std::lock_guard lock(retry_->mutex);
  retry_->save = std::move(save);
  retry_->backoff = backoff;
  retry_->next = backoff.first;
}

void SaveReport::stop_retrying() {
  std::lock_guard lock(retry_->mutex);
  retry_->stopped = true;
}

bool SaveReport::failing() {
  std::lock_guard lock(mutex_);
  return failing_;
}

void SaveReport::note(const Result<void>& saved) {
  {
    // One retry waits at a time: a save that fails meanwhile rides along with it.
    std::lock_guard lock(retry_->mutex);
    if (saved) {
      retry_->next = retry_->backoff.first;
    } else if (retry_->save && !retry_->scheduled && !retry_->stopped) {
      retry_->scheduled = true;
      auto pause = retry_->next;
      // With the default Backoff the pauses are 1000, 2000, 4000, 8000, 16000, 32000 and then
      // 60000 ms, since 64000 is over the limit.
      retry_->next = std::min(retry_->next * 2, retry_->backoff.longest);
      runtime::thread_after(pause, [retry = retry_] {
        std::function<void()> save;
        {
          std::lock_guard held(retry->mutex);
          retry->scheduled = false;
          if (retry->stopped) return;
          // Copied so that save runs unlocked: it reports through note, which takes this same
          // mutex. scheduled is already false by then, so a new failure can queue the next retry.
          save = retry->save;
        }
        save();
      });
    }
  }
  Notice notice;
  {
    std::lock_guard lock(mutex_);
    bool was_failing = failing_;
    failing_ = !saved;
    if (saved || was_failing) return;
    notice = notice_;
  }
  std::fprintf(stderr, "tevask: %s not saved: %s\n", file_.c_str(), saved.error().c_str());
  if (notice) notice(save_failed_notice(saved.error()));
}

}  // namespace tevask::host
