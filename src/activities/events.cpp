#include "activities/events.hpp"

#include <exception>

#include "base/runtime.hpp"
#include "term/text.hpp"

namespace tevask::activities {

void write(json::Writer& w, const EngineEvent& event) {
  w.begin_object();
  std::visit(
      [&w](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, EngineEvent::Snapshot>) {
          w.text("kind", "snapshot");
          w.key("activity");
          write(w, e.activity);
        } else if constexpr (std::is_same_v<E, EngineEvent::Output>) {
          w.text("kind", "output");
          w.text("id", e.id);
          w.field_uint("run", e.run);
          w.text("text", e.text);
          w.text("pending", e.pending);
          if (e.cut) w.flag("cut", true);
        } else if constexpr (std::is_same_v<E, EngineEvent::Removed>) {
          w.text("kind", "removed");
          w.text("id", e.id);
        } else if constexpr (std::is_same_v<E, EngineEvent::Session>) {
          w.text("kind", "session");
          w.key("session");
          w.value(e.session);
        } else {
          w.text("kind", "sessionClosed");
          w.text("id", e.id);
        }
      },
      event.value);
  w.end_object();
}

void HostEventSink::emit(EngineEvent event) {
  Json payload;
  try {
    payload = json::to_tree(event);
  } catch (const std::exception&) {
    return;
  }
  host_->emit_bulk(std::string(kActivityEvent), std::move(payload));
}

void EventHub::publish_event(EngineEvent event) {
  std::unique_lock emit(emit_mutex_);
  enqueue(emit, std::move(event));
  deliver(emit);
}

namespace {

std::size_t live_cap(const OutputChunk& chunk) {
  return chunk.viewed ? kViewedLiveBytes : kLiveOutputBytes;
}

// The last `keep` bytes of `text`, cut as the run's kept output is; true when it cut.
bool keep_live_tail(std::string& text, std::size_t keep) {
  if (text.size() <= keep) return false;
  text.erase(0, term::tail_cut(text, keep));
  return true;
}

}  // namespace

void EventHub::push_output(std::string id, std::uint64_t run, std::string text, std::string pending,
                           bool viewed) {
  {
    std::lock_guard lock(queue_mutex_);
    auto latest = latest_.find(id);
    if (latest != latest_.end() && queue_[latest->second].run == run) {
      auto& chunk = queue_[latest->second];
      chunk.text += text;
      chunk.viewed = viewed;
      // Cut only once it holds twice what is kept, so each byte is moved a bounded number of
      // times; what is taken is cut to the tail itself.
      if (chunk.text.size() > 2 * live_cap(chunk) && keep_live_tail(chunk.text, live_cap(chunk)))
        chunk.cut = true;
      chunk.pending = std::move(pending);
    } else {
      latest_.insert_or_assign(id, queue_.size());
      queue_.push_back({std::move(id), std::move(text), run, std::move(pending), viewed, false});
    }
  }
  if (!flush_scheduled_.exchange(true)) {
    runtime::after(kFlushDelay, [self = shared_from_this()] { self->flush_output_events_later(); });
  }
}

void EventHub::flush_output_events_later() {
  // A full queue toward the page: the output keeps joining here and is tried again a period
  // later. A publication still takes it along, so nothing is held back from it.
  if (!sink_->has_room()) {
    runtime::after(kFlushDelay, [self = shared_from_this()] { self->flush_output_events_later(); });
    return;
  }
  flush_scheduled_ = false;
  std::unique_lock emit(emit_mutex_);
  enqueue(emit, std::nullopt);
  deliver(emit);
}

void EventHub::flush_output_events() {
  std::unique_lock emit(emit_mutex_);
  enqueue(emit, std::nullopt);
  deliver(emit);
  // Another thread may still be handing earlier events to the sink.
  if (deliverer_ == std::this_thread::get_id()) return;
  delivered_.wait(emit, [this] { return !delivering_ && outbox_.empty(); });
}

std::vector<OutputChunk> EventHub::take_output_chunks() {
  std::vector<OutputChunk> taken;
  {
    std::lock_guard lock(queue_mutex_);
    taken.swap(queue_);
    latest_.clear();
  }
  for (auto& chunk : taken) {
    if (keep_live_tail(chunk.text, live_cap(chunk))) chunk.cut = true;
    (void)keep_live_tail(chunk.pending, live_cap(chunk));
  }
  return taken;
}

void EventHub::enqueue(std::unique_lock<std::mutex>&, std::optional<EngineEvent> event) {
  for (auto& chunk : take_output_chunks()) {
    outbox_.push_back(
        EngineEvent{EngineEvent::Output{std::move(chunk.id), chunk.run, std::move(chunk.text),
                                        std::move(chunk.pending), chunk.cut}});
  }
  if (event) outbox_.push_back(std::move(*event));
}

void EventHub::deliver(std::unique_lock<std::mutex>& emit) {
  if (delivering_) return;  // that thread will deliver ours too, in order
  delivering_ = true;
  deliverer_ = std::this_thread::get_id();
  while (!outbox_.empty()) {
    std::deque<EngineEvent> batch;
    batch.swap(outbox_);
    // The sink calls into the host, which may post work that publishes again; holding the emit
    // lock there would deadlock or stall every publisher behind the page. Order still holds:
    // only this thread delivers until the outbox is empty, so later events wait in line.
    emit.unlock();
    for (auto& event : batch) {
      try {
        sink_->emit(std::move(event));
      } catch (const std::exception&) {
        // A failed delivery is dropped; later events still go out.
      }
    }
    emit.lock();
  }
  delivering_ = false;
  deliverer_ = {};
  delivered_.notify_all();
}

Result<Json> activity_response(Activity activity) {
  try {
    return json::to_tree(activity);
  } catch (const std::exception& ex) {
    return fail(ex.what());
  }
}

}  // namespace tevask::activities
