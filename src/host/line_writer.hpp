// The headless host's output: one JSON object per line, written by one thread of its own.
// Terminal data and the activity events (live output, and the snapshots that follow it) are most
// of what is written and take one lane, in order; answers, the other events and channel messages
// take another, which the writer serves first, and the bulk goes out in pieces of at most kPiece
// bytes, so a slow reader gets an answer after one piece and the pipe, not after everything
// queued. What a peer may rely on:
// - every line keeps its place, except that an answer goes ahead of bulk queued before it;
// - never ahead of the bulk its own thread queued since its call came in (the events the call
//   published, a view's replay; not those the event hub hands on from a thread busy with
//   earlier ones), and the answers of calls run on the event loop not at all: those steer
//   terminals (keystrokes, acknowledgements, detaching a view), and once a detach is answered no
//   data of that view may follow.
// Terminal data is queued as it was read and escaped into its line by the writer, so the pty
// reader that hands it over pays for a move; adjacent data of one channel within a piece goes
// out as one message.
// While a flood goes on, data waits a moment (kGather after the last data written) for more
// before it is written, unless kGatherBytes are queued or a line of the other lane waits: a pty
// hands over a few hundred bytes a read, and each would otherwise cost a line, its framing and a
// write. Data that comes after a pause goes out at once.
// Both lanes count toward one bound, as the window's queue does: terminal data waits while
// kBound bytes are queued, so a slow reader slows the programs that print; nothing else waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tevask::host {

class LineWriter {
 public:
  // A line given in pieces, so a large answer is written without being copied into one string.
  using Line = std::vector<std::string>;
  // Where the lines go, called on the writer's thread only: `write` takes bytes, `flush` ends
  // each batch.
  struct Sink {
    std::function<void(std::string_view)> write;
    std::function<void()> flush;
  };
  static constexpr std::size_t kBound = 4u << 20;
  static constexpr std::size_t kPiece = 64u << 10;
  static constexpr std::chrono::microseconds kGather{500};
  static constexpr std::size_t kGatherBytes = 16u << 10;

  explicit LineWriter(Sink sink, std::chrono::microseconds gather = kGather);
  ~LineWriter() { finish(); }
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // An activity event, already a line.
  void bulk(Line line, bool may_wait);
  // A {kind: "data", data: text} message of `channel`, text as the terminal gave it.
  void data(std::uint64_t channel, std::string text, bool may_wait);

  // Where the bulk stands as a call comes in.
  [[nodiscard]] std::uint64_t mark();

  void in_order(Line line);
  // The answer of a call that came in at `since` (a mark).
  void answer(Line line, std::uint64_t since);

  [[nodiscard]] bool has_room();

  // Writes what is queued, then stops taking lines.
  void finish();

 private:
  // A queued line. `serial`: a bulk line's own number; a control line's, that of the last bulk
  // line that must be written before it.
  struct Queued {
    Line line;  // a data message: its raw text alone
    std::size_t bytes = 0;
    std::uint64_t serial = 0;
    std::uint64_t channel = 0;
    bool data = false;
  };

  void push_bulk(Queued item, bool may_wait);
  void loop();
  void write_out(std::vector<Queued>& batch);

  Sink sink_;
  std::chrono::microseconds gather_;
  // The writer's own: when it last wrote data.
  std::chrono::steady_clock::time_point data_written_ =
      std::chrono::steady_clock::time_point::min();
  std::mutex mutex_;
  std::condition_variable ready_;  // something to write, or the end
  std::condition_variable room_;
  std::deque<Queued> control_;
  std::deque<Queued> bulk_;
  std::uint64_t bulk_serial_ = 0;  // of the last bulk line queued
  std::uint64_t written_ = 0;      // every bulk line up to this one is written
  // The last bulk line of each thread, while it is not written.
  std::map<std::thread::id, std::uint64_t> bulk_by_thread_;
  std::size_t queued_ = 0;
  bool gathering_ = false;  // the writer waits for more data, up to its deadline
  bool finished_ = false;
  // Kept from batch to batch, so a flood does not allocate a line per message.
  std::string joined_, escaped_;
  std::thread thread_;  // last: it starts once everything above is built
};

// Standard output, flushed after every batch.
[[nodiscard]] LineWriter::Sink standard_output();

}  // namespace tevask::host
