// A terminal listener for tests: records every event and lets a test wait for the next one of
// a kind.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "term/events.hpp"

namespace tevask::term::testing {

// Turns terminal events into readable strings and collects them so that a test can block until the
// one it needs arrives. The listener appends to a shared list under its mutex and signals a
// condition variable, on which the waiting methods sleep. Events are only appended, so an index a
// test carries from one wait to the next stays valid. The free functions work on a list passed to
// them and take no lock.
inline std::string describe(const TerminalEvent& e) {
  struct V {
    std::string operator()(const event::Ready&) { return "Ready"; }
    std::string operator()(const event::Cwd& c) { return "Cwd{" + c.cwd + "}"; }
    std::string operator()(const event::CommandStarted& c) {
      return "CommandStarted{" + c.command_line + "}";
    }
    std::string operator()(const event::Output& o) {
      return "Output{" + o.text + "|" + o.pending + "}";
    }
    std::string operator()(const event::CommandFinished& f) {
      // A command that ended with 1 and left nothing queued reads CommandFinished{1,empty};
      // without a reported code the number becomes none.
      return "CommandFinished{" + (f.exit_code ? std::to_string(*f.exit_code) : "none") + "," +
             (f.queued_input ? "queued" : "empty") + "}";
    }
    std::string operator()(const event::InputSent& s) { return "InputSent{" + join(s.lines) + "}"; }
    std::string operator()(const event::InputDropped& d) {
      return "InputDropped{" + join(d.lines) + "}";
    }
    std::string operator()(const event::AltScreen& a) {
      return std::string("AltScreen{") + (a.active ? "on" : "off") + "}";
    }
    std::string operator()(const event::Evicted&) { return "Evicted"; }
    std::string operator()(const event::Exited& x) {
      return "Exited{" + (x.exit_code ? std::to_string(*x.exit_code) : "none") + "}";
    }
    static std::string join(const std::vector<std::string>& lines) {
      std::string out;
      for (const auto& l : lines) out += (out.empty() ? "" : ",") + l;
      return out;
    }
  };
  // There is no catch-all overload, so an event kind added to the variant needs its own operator()
  // here before this compiles.
  return std::visit(V{}, e);
}

inline std::string describe(const std::vector<TerminalEvent>& events) {
  std::string out;
  for (const auto& e : events) out += describe(e) + "\n";
  return out;
}

class Recorder {
 public:
  Recorder() : s_(std::make_shared<Shared>()) {}

  // Safe to outlive the recorder: the terminal's threads may report after a test ends.
  [[nodiscard]] TerminalListener listener() const {
    // The lambda captures this copy of the pointer instead of the recorder, so the shared state
    // lives as long as the last copy of the listener.
    auto s = s_;
    return [s](TerminalEvent e) {
      std::lock_guard lock(s->mutex);
      s->events.push_back(std::move(e));
      s->changed.notify_all();
    };
  }

  [[nodiscard]] std::vector<TerminalEvent> events() const {
    std::lock_guard lock(s_->mutex);
    return s_->events;
  }

  // The first event of kind E at or after `cursor`, which moves past it.
  template <class E>
  std::optional<E> next(std::size_t& cursor,
                        std::chrono::milliseconds limit = std::chrono::seconds(60)) const {
    std::unique_lock lock(s_->mutex);
    std::optional<E> found;
    // The predicate runs under the lock and once before sleeping, so an event already recorded
    // returns at once. On a timeout the result is empty and the cursor stays put.
    s_->changed.wait_for(lock, limit, [&] {
      for (std::size_t i = cursor; i < s_->events.size(); ++i) {
        if (const auto* e = std::get_if<E>(&s_->events[i])) {
          // Copied while the lock is held, because a later push_back may move the list's elements.
          found = *e;
          cursor = i + 1;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  // The predicate runs with the mutex held, so it must look only at the list it is given; calling
  // back into the recorder would lock the same mutex twice.
  bool wait(const std::function<bool(const std::vector<TerminalEvent>&)>& done,
            std::chrono::milliseconds limit = std::chrono::seconds(60)) const {
    std::unique_lock lock(s_->mutex);
    return s_->changed.wait_for(lock, limit, [&] { return done(s_->events); });
  }

 private:
  struct Shared {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<TerminalEvent> events;
  };
  std::shared_ptr<Shared> s_;
};

// The text of every Output from `from` on, up to the next CommandFinished.
inline std::string command_output(const std::vector<TerminalEvent>& events, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < events.size(); ++i) {
    // A start index that still points at an earlier CommandFinished yields an empty string, so
    // callers pass one beyond it.
    if (std::holds_alternative<event::CommandFinished>(events[i])) break;
    if (const auto* o = std::get_if<event::Output>(&events[i])) out += o->text;
  }
  return out;
}

}  // namespace tevask::term::testing
