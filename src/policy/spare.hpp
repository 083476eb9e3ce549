// Large vectors a thread lends to the reading of one line and takes back after it. A long line
// fills vectors of many pages, and fresh pages from the system cost more than filling them:
// kept, they are reused by the next long line. A few per type are kept, none over 1 MiB, and
// none small, which malloc serves well.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace tevask::policy::spare {

template <class T>
struct Pool {
  static constexpr std::size_t kKept = 2;
  static constexpr std::size_t kSmallest = 256;
  static constexpr std::size_t kLargest = (std::size_t{1} << 20) / sizeof(T);
  std::array<std::vector<T>, kKept> kept;
  std::size_t count = 0;

  static Pool& mine() {
    thread_local Pool pool;
    return pool;
  }
};

// An empty vector with room for `room`, a kept one when there is one.
template <class T>
std::vector<T> lend(std::size_t room) {
  auto& pool = Pool<T>::mine();
  std::vector<T> out;
  if (pool.count > 0) out.swap(pool.kept[--pool.count]);
  out.reserve(room);
  return out;
}

// Takes `v` back, emptied, when it is worth keeping; `v` is left empty either way.
template <class T>
void give_back(std::vector<T>& v) {
  auto& pool = Pool<T>::mine();
  v.clear();
  if (pool.count < Pool<T>::kKept && v.capacity() >= Pool<T>::kSmallest &&
      v.capacity() <= Pool<T>::kLargest)
    v.swap(pool.kept[pool.count++]);
  std::vector<T>().swap(v);
}

// A vector lent for a scope.
template <class T>
class Lent {
 public:
  explicit Lent(std::size_t room = 0) : v_(lend<T>(room)) {}
  ~Lent() { give_back(v_); }
  Lent(const Lent&) = delete;
  Lent& operator=(const Lent&) = delete;
  std::vector<T>& operator*() { return v_; }
  std::vector<T>* operator->() { return &v_; }

 private:
  std::vector<T> v_;
};

}  // namespace tevask::policy::spare
