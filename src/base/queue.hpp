// The one blocking queue: unbounded, any number of senders, one receiver that waits.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace tevask {

template <class T>
class BlockingQueue {
 public:
  // False, with `item` dropped, once the queue is closed or its receiver is gone.
  bool push(T item) {
    {
      std::lock_guard lock(mutex_);
      if (closed_ || abandoned_) return false;
      items_.push_back(std::move(item));
    }
    // Notified outside the lock, so the woken receiver does not wait for it at once.
    ready_.notify_one();
    return true;
  }

  // The next item, waiting for one; none once the queue is closed and drained.
  [[nodiscard]] std::optional<T> pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !items_.empty() || closed_; });
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  // Everything queued, waiting for at least one item; empty once closed and drained.
  [[nodiscard]] std::deque<T> pop_all() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !items_.empty() || closed_; });
    return std::exchange(items_, {});
  }

  // No more items: what is queued is still received, then the receiver's waits end.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  // The receiver is gone: what is queued is dropped and every later push refused.
  void abandon() {
    std::deque<T> dropped;
    {
      std::lock_guard lock(mutex_);
      abandoned_ = true;
      dropped.swap(items_);
    }
    // The items are destroyed here, outside the lock.
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  bool closed_ = false;
  bool abandoned_ = false;
};

}  // namespace tevask
