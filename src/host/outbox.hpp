// Everything the core sends to the page, in one queue: answers, events and channel messages.
// Producers push from any thread; the window's main thread takes batches and hands each to the
// page as one message. Adjacent data messages of one channel merge while they wait, so a busy
// terminal costs the page one message per batch instead of one per chunk. The queue is bounded:
// terminal data waits while it holds kBound bytes, so a flood slows the program that prints;
// answers and events never wait.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "host/host.hpp"

namespace tevask::host {

class Outbox {
 public:
  // A merged data message stops growing here; the next chunk starts a new one.
  static constexpr std::size_t kMaxMerged = 256 * 1024;
  // Queued bytes from which terminal data waits, and live output stays in the event hub.
  static constexpr std::size_t kBound = 4u << 20;

  // Each push gives true when the queue was idle: the caller then schedules one drain, which
  // keeps taking batches until take_batch() finds nothing.
  [[nodiscard]] bool answer(const Json& id, const Result<Json>& result);
  [[nodiscard]] bool answer(const Json& id, const JsonText& text);
  [[nodiscard]] bool event(std::string_view name, const Json& payload);
  // `may_wait`: a data message waits for room (never on the thread that takes the batches).
  [[nodiscard]] bool channel(std::uint64_t channel, Json message, bool may_wait = false);
  // Whether the queue holds less than kBound.
  [[nodiscard]] bool has_room();

  // The next batch as the JSON text of an array (at least one item, then items while the batch
  // is under `budget` bytes); none when the queue is empty, which makes it idle again.
  [[nodiscard]] std::optional<std::string> take_batch(std::size_t budget);

  // The page is gone: what is queued and everything pushed later is dropped.
  void close();

 private:
  struct Item {
    std::string text;  // the serialised item, or the raw text of a data message
    std::uint64_t channel = 0;
    bool data = false;  // {kind: "data", data: text} of `channel`, not yet serialised
  };

  bool push(Item item, bool may_wait = false);

  std::mutex mutex_;
  std::condition_variable room_;
  std::deque<Item> items_;
  std::size_t bytes_ = 0;  // of the queued items' texts
  bool busy_ = false;
  bool closed_ = false;
};

}  // namespace tevask::host
