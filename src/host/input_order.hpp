// The window hands key presses to the page one at a time, each after the page took the one
// before, while mouse buttons go on their own: a click made right after typing can reach the page
// before the last keys, which then land after the button read the field. The window holds such
// a click until the page has seen every key given before it.
#pragma once

#include <cstddef>
#include <vector>

namespace tevask::host {

// What becomes of one event, as the window's event handlers ask.
template <typename Event>
class InputOrder {
 public:
  // A key press given to the page.
  void key_given() { ++unseen_; }

  // A mouse button: true when it is held (kept here, in order) behind keys the page has not seen.
  bool hold(Event event) {
    if (unseen_ == 0 && held_.empty()) return false;
    held_.push_back(std::move(event));
    return true;
  }

  // The page saw one key; the held buttons to hand on, in order, once it has seen them all.
  std::vector<Event> key_seen() {
    if (unseen_ > 0) --unseen_;
    return unseen_ == 0 ? release() : std::vector<Event>{};
  }

  // Everything held, whatever is still unseen: a key the page never reports (one the window
  // kept for itself) must not hold the mouse for good.
  std::vector<Event> release() {
    unseen_ = 0;
    std::vector<Event> out;
    out.swap(held_);
    return out;
  }

  [[nodiscard]] bool holding() const { return !held_.empty(); }

 private:
  std::size_t unseen_ = 0;
  std::vector<Event> held_;
};

}  // namespace tevask::host
