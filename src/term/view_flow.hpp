// Flow control between a terminal's reader and the page view it feeds: the view says how much of
// what it was sent its widget has parsed, and the reader stops reading the pseudo-terminal while
// too much is unparsed, so a flood slows the program that prints instead of overflowing the
// widget. Counted in the UTF-16 units the page's strings have. A view that never acknowledges
// (a detached one, a test client) is not controlled: it blocks nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tevask::term {

class ViewFlow {
 public:
  // Unparsed units above which the reader waits, and below which it reads on.
  static constexpr std::uint64_t kHighWater = 4u << 20;
  static constexpr std::uint64_t kLowWater = 1u << 20;
  // A view that says nothing for this long while the reader waits (its page went away) is let
  // go of until it speaks again.
  static constexpr std::chrono::milliseconds kStall{10'000};

  explicit ViewFlow(std::chrono::milliseconds stall = kStall) : stall_(stall) {}

  // A new view, sent `replay_units` first; it is controlled once it acknowledges.
  void attached(std::uint64_t attachment, std::uint64_t replay_units);
  void detached(std::uint64_t attachment);
  // The reader handed `units` to the sink of `attachment`.
  void sent(std::uint64_t attachment, std::uint64_t units);
  // The view's widget has parsed `parsed` units in all. False when `attachment` is not the
  // current view.
  bool acknowledge(std::uint64_t attachment, std::uint64_t parsed);
  // The reader, before each read: returns at once unless the current view is too far behind.
  void wait_for_view();
  // The terminal is going: nothing waits any more.
  void close();

 private:
  [[nodiscard]] std::uint64_t behind() const { return sent_ > parsed_ ? sent_ - parsed_ : 0; }

  std::mutex mutex_;
  std::condition_variable changed_;
  const std::chrono::milliseconds stall_;
  std::uint64_t attachment_ = 0;
  std::uint64_t sent_ = 0;
  std::uint64_t parsed_ = 0;
  bool controlled_ = false;
  bool closed_ = false;
};

}  // namespace tevask::term
