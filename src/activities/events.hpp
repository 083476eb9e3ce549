// The "tevask://activity" events and the hub through which the store and the engine publish
// them: one total order for everything published, with terminal output batched per run.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "activities/activity.hpp"
#include "base/json.hpp"
#include "base/json_writer.hpp"
#include "host/host.hpp"

namespace tevask::activities {

inline constexpr std::string_view kActivityEvent = "tevask://activity";

struct EngineEvent {
  struct Snapshot {
    Activity activity;
  };
  struct Output {
    std::string id;
    std::uint64_t run = 0;
    std::string text;     // completed lines to append
    std::string pending;  // the unfinished line, replacing the previous one
    bool cut = false;     // output before `text` was left out: the text replaces the page's
  };
  struct Removed {
    std::string id;
  };
  // A live session in the JSON form its registry gives it.
  struct Session {
    Json session;
  };
  struct SessionClosed {
    std::string id;
  };
  std::variant<Snapshot, Output, Removed, Session, SessionClosed> value;

  static EngineEvent snapshot(Activity activity) { return {Snapshot{std::move(activity)}}; }
  static EngineEvent removed(std::string id) { return {Removed{std::move(id)}}; }
  static EngineEvent session(Json session) { return {Session{std::move(session)}}; }
  static EngineEvent session_closed(std::string id) { return {SessionClosed{std::move(id)}}; }
};

void write(json::Writer& w, const EngineEvent& event);

// Sends events to the page. Only the hub holds it, so everything reaches the page in the one
// order the hub gives.
class EngineEventSink {
 public:
  virtual ~EngineEventSink() = default;
  virtual void emit(EngineEvent event) = 0;
  // False while the queue toward the page is full: live output then waits in the hub, where it
  // is joined per run, instead of piling up behind.
  [[nodiscard]] virtual bool has_room() const { return true; }
};

// Drops every event: for callers that publish where nobody listens.
class NullEventSink final : public EngineEventSink {
 public:
  void emit(EngineEvent) override {}
};

// The one real sink: every event as "tevask://activity" through the host. A failure to build
// or send the payload drops the event.
class HostEventSink final : public EngineEventSink {
 public:
  // The host must outlive every publisher; the pointer is shared so timers can hold it.
  explicit HostEventSink(std::shared_ptr<host::Host> host) : host_(std::move(host)) {}
  void emit(EngineEvent event) override;
  [[nodiscard]] bool has_room() const override { return host_->has_room(); }

 private:
  std::shared_ptr<host::Host> host_;
};

// The most of one run's live output the page keeps: a delivery never carries more of a run's
// text, nor of its pending line, since the page would cut it there anyway.
inline constexpr std::size_t kLiveOutputBytes = 524'288;
// The most of a run's live output in one delivery when the run's terminal has a page view: the
// view already carries every byte, so the events bring only the tail a card shows, instead of
// sending a flood to the page twice.
inline constexpr std::size_t kViewedLiveBytes = 16'384;

struct OutputChunk {
  std::string id;
  std::string text;
  std::uint64_t run = 0;
  std::string pending;
  bool viewed = false;  // of the latest push
  bool cut = false;     // text was left out before `text`
};

// Every publication goes through here. Queued output always goes out before the event that
// follows it, so the page never sees a run's output after a later snapshot of its activity.
//
// Locks: the emit lock, then the queue lock. Neither is held while the sink runs: events are
// put in order into an outbox under the emit lock, and whichever publisher finds no delivery
// in progress hands the outbox to the sink, oldest first, until it is empty.
class EventHub : public std::enable_shared_from_this<EventHub> {
 public:
  static constexpr std::chrono::milliseconds kFlushDelay{40};

  explicit EventHub(std::shared_ptr<EngineEventSink> sink) : sink_(std::move(sink)) {}

  // Sends the queued output, then the event.
  void publish_event(EngineEvent event);
  // Queues output of a run, merged into its activity's latest chunk when that is of the same
  // run (a run of another activity in between does not split it), cut to the run's last
  // kLiveOutputBytes, or kViewedLiveBytes when `viewed` (a page view got the same bytes); the
  // queue is flushed 40 ms after the first chunk unless a publication sends it first, and waits
  // for room in the sink meanwhile.
  void push_output(std::string id, std::uint64_t run, std::string text, std::string pending,
                   bool viewed = false);
  // Sends the queued output and returns once everything published so far was handed to the
  // sink (the exit path relies on this before its last save). Called from inside the sink it
  // cannot wait for itself and returns at once; the events still go out in order.
  void flush_output_events();
  // Takes the whole queue, leaving it empty.
  [[nodiscard]] std::vector<OutputChunk> take_output_chunks();

 private:
  void flush_output_events_later();
  // Under the emit lock: the queued output, then `event` when given, into the outbox.
  void enqueue(std::unique_lock<std::mutex>& emit, std::optional<EngineEvent> event);
  // Delivers the outbox unless another thread is delivering it.
  void deliver(std::unique_lock<std::mutex>& emit);

  std::shared_ptr<EngineEventSink> sink_;
  std::mutex queue_mutex_;
  std::vector<OutputChunk> queue_;
  std::unordered_map<std::string, std::size_t> latest_;  // activity id to its latest chunk
  std::mutex emit_mutex_;
  std::deque<EngineEvent> outbox_;
  bool delivering_ = false;
  std::thread::id deliverer_;
  std::condition_variable delivered_;
  std::atomic<bool> flush_scheduled_{false};
};

// A command's answer that is an activity.
[[nodiscard]] Result<Json> activity_response(Activity activity);

}  // namespace tevask::activities
