/*
 * Holds back a reader thread while the current view has too much unparsed output. The counts and
 * flags share one mutex, and reports that name another attachment are ignored, so a late message
 * from a replaced view cannot disturb its successor.
 */
#include "term/view_flow.hpp"

#include <algorithm>

namespace tevask::term {

void ViewFlow::attached(std::uint64_t attachment, std::uint64_t replay_units) {
  {
    std::lock_guard lock(mutex_);
    attachment_ = attachment;
    sent_ = replay_units;
    parsed_ = 0;
    controlled_ = false;
  }
  changed_.notify_all();
}

void ViewFlow::detached(std::uint64_t attachment) {
  {
    std::lock_guard lock(mutex_);
    if (attachment != attachment_) return;
    controlled_ = false;
  }
  changed_.notify_all();
}

void ViewFlow::sent(std::uint64_t attachment, std::uint64_t units) {
  std::lock_guard lock(mutex_);
  if (attachment == attachment_) sent_ += units;
}

bool ViewFlow::acknowledge(std::uint64_t attachment, std::uint64_t parsed) {
  {
    std::lock_guard lock(mutex_);
    if (closed_ || attachment != attachment_) return false;
    // Acknowledgements carry running totals, so one that arrives late must not move the count
    // back.
    parsed_ = std::max(parsed_, parsed);
    controlled_ = true;
  }
  changed_.notify_all();
  return true;
}

void ViewFlow::wait_for_view() {
  std::unique_lock lock(mutex_);
  if (closed_ || !controlled_ || behind() <= kHighWater) return;
  // Waiting starts above 4,194,304 units but ends at 1,048,576, so the reader does not stop and
  // start around a single threshold.
  while (!closed_ && controlled_ && behind() > kLowWater) {
    const auto attachment = attachment_;
    const auto parsed = parsed_;
    bool spoke = changed_.wait_for(lock, stall_, [&] {
      // Comparing with the values taken before the wait makes any progress restart the `stall_`
      // period; a slow view that keeps parsing is not let go.
      return closed_ || !controlled_ || attachment_ != attachment || parsed_ != parsed;
    });
    if (!spoke) controlled_ = false;  // gone quiet: its page is no longer there
  }
}

void ViewFlow::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

}  // namespace tevask::term
