/*
 * Keeps the command table and carries each call from the host to its handler and back to its
 * responder. A call is looked up by name, parked if the state has not arrived yet, and otherwise
 * run at once or handed to the runtime's pools. The mutex guards the ready flag, the state and the
 * parked calls, but not the table. Commands must therefore be registered before calls arrive,
 * because running work also keeps references into the table.
 */
#include "commands/dispatcher.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <cstdio>
#include <exception>

#include "base/runtime.hpp"

namespace tevask {
namespace dispatch {

std::string arg_error(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

// Accepts an object such as {"$channel": 7} and ignores its other members. They are walked one by
// one so that a repeated "$channel" is refused instead of one of them winning.
Result<host::Channel> ArgCodec<host::Channel>::read(const Json& v, host::Host& host) {
  const Json* id = nullptr;
  if (v.is_object()) {
    for (const auto& member : v.get_ref<const Json::object_t&>()) {
      if (member.first != "$channel") continue;
      if (id != nullptr) return fail(json::duplicate_field("$channel"));
      id = &member.second;
    }
  }
  if (id != nullptr && id->is_number_unsigned())
    return host::Channel(&host, id->get<std::uint64_t>());
  // The same id may be stored as a signed integer: 7 is accepted here too, while -1 falls through
  // to the type error.
  if (id != nullptr && id->is_number_integer() && id->get<std::int64_t>() >= 0)
    return host::Channel(&host, static_cast<std::uint64_t>(id->get<std::int64_t>()));
  return fail(json::invalid_type(v, "a channel"));
}

}  // namespace dispatch

namespace {

// Length decides first, so "notify" (6) sorts before "list_dir" (8) although n follows l.
// Insertion and lookup must both use this order, or the binary search misses entries.
bool name_less(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace

void Dispatcher::add_raw(std::string_view name, Pool pool, Handler handler) {
  auto at =
      std::lower_bound(entries_.begin(), entries_.end(), name,
                       [](const Entry& e, std::string_view n) { return name_less(e.name, n); });
  if (at != entries_.end() && at->name == name) {
    std::fprintf(stderr, "tevask: command %.*s registered twice\n", static_cast<int>(name.size()),
                 name.data());
    // Two handlers under one name is a programming error, so the process stops instead of picking
    // one.
    std::abort();
  }
  entries_.insert(at, Entry{std::string(name), pool, std::move(handler)});
}

const Dispatcher::Entry* Dispatcher::find(std::string_view name) const {
  auto at =
      std::lower_bound(entries_.begin(), entries_.end(), name,
                       [](const Entry& e, std::string_view n) { return name_less(e.name, n); });
  return at != entries_.end() && at->name == name ? &*at : nullptr;
}

// Parked calls are swapped out under the lock but run after it is released: an Inline handler runs
// right here, and one that led back into dispatch would otherwise lock the same mutex twice.
void Dispatcher::set_state(std::shared_ptr<AppState> state) {
  std::vector<host::Call> waiting;
  {
    std::lock_guard lock(mutex_);
    state_ = std::move(state);
    ready_ = true;
    waiting.swap(waiting_);
  }
  for (auto& call : waiting) {
    const Entry* entry = find(call.cmd);
    if (entry != nullptr) run(*entry, std::move(call), state_);
  }
}

bool Dispatcher::dispatch(host::Call&& call) {
  const Entry* entry = find(call.cmd);
  // Unknown names are rejected before anything is parked, so the caller learns of them even while
  // the state is still awaited, and the call has not been moved from.
  if (entry == nullptr) return false;
  std::shared_ptr<AppState> state;
  {
    // Testing the flag and parking the call share one lock; otherwise a call could join the queue
    // just after set_state emptied it and never run.
    std::lock_guard lock(mutex_);
    if (!ready_) {
      waiting_.push_back(std::move(call));
      return true;
    }
    state = state_;
  }
  run(*entry, std::move(call), std::move(state));
  return true;
}

void Dispatcher::run(const Entry& entry, host::Call&& call, std::shared_ptr<AppState> state) {
  // The closure refers to the entry and the host without owning them, so both must outlive work
  // still waiting in a pool.
  auto execute = [&entry, &host = host_](host::Call& c, std::shared_ptr<AppState> s) {
    CommandContext ctx{std::move(s), host, entry.name};
    Result<Reply> result;
    // A throwing handler still produces an answer here, and the exception does not escape into the
    // event loop or a pool thread.
    try {
      result = entry.handler(ctx, c.args);
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "tevask: command %s failed: %s\n", entry.name.c_str(), ex.what());
      result = fail(fmt::format("Error interno en «{}»: {}.", entry.name, ex.what()));
    } catch (...) {
      result = fail(fmt::format("Error interno en «{}».", entry.name));
    }
    if (!result) {
      c.responder.answer(fail(std::move(result.error())));
    } else if (auto* text = std::get_if<host::JsonText>(&*result)) {
      c.responder.answer(std::move(*text));
    } else {
      c.responder.answer(std::move(std::get<Json>(*result)));
    }
  };
  if (entry.pool == Pool::Inline) {
    execute(call, std::move(state));
    return;
  }
  // Sharing the call by pointer keeps the closure copyable whether or not host::Call is. It moves
  // the state out when it runs, so it can serve one run only.
  auto work = [execute, call = std::make_shared<host::Call>(std::move(call)),
               state = std::move(state)]() mutable { execute(*call, std::move(state)); };
  switch (entry.pool) {
    case Pool::Blocking:
      runtime::spawn_blocking(std::move(work));
      break;
    case Pool::Waiting:
      runtime::spawn_waiting(entry.name, std::move(work));
      break;
    // Inline has already returned above; it is listed so the switch covers each pool.
    case Pool::Inline:
    case Pool::Task:
      runtime::spawn(std::move(work));
      break;
  }
}

}  // namespace tevask
