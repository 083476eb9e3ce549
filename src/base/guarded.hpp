// A value reachable only through its mutex.
#pragma once

#include <mutex>
#include <utility>

namespace tevask::term {

// lock() blocks until the mutex is free and returns a Lock that holds it until destroyed or
// unlocked.
template <class T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(std::mutex& m, T& value) : lock_(m), value_(&value) {}
    T* operator->() { return value_; }
    T& operator*() { return *value_; }
    // After this the pointer still reaches the value without the mutex, so stop using the Lock.
    void unlock() { lock_.unlock(); }

   private:
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  Guarded() = default;
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

  [[nodiscard]] Lock lock() { return Lock(mutex_, value_); }

 private:
  std::mutex mutex_;
  T value_;
};

}  // namespace tevask::term
