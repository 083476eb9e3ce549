/*
 * Serialises answers, events and channel messages into one locked queue and joins them into
 * batches. Plain data messages stay raw while queued, so push() can append to the last one;
 * take_batch() escapes them after it has released the lock. busy_ links the two ends: the push
 * that finds it false sets it and returns true, and it stays set until take_batch() finds nothing
 * to take.
 */
#include "host/outbox.hpp"

#include <fmt/format.h>

#include <utility>

#include "base/json_writer.hpp"

namespace tevask::host {
namespace {

// {kind: "data", data: "…"} and nothing else: the only message that may merge with its
// neighbour.
bool plain_data(const Json& message) {
  if (!message.is_object() || message.size() != 2) return false;
  json::ObjectReader members(message);
  const Json* kind = members.find("kind");
  const Json* data = members.find("data");
  return kind != nullptr && *kind == "data" && data != nullptr && data->is_string();
}

}  // namespace

bool Outbox::answer(const Json& id, const Result<Json>& result) {
  Json line{{"id", id}};
  if (result)
    line["ok"] = *result;
  else
    line["err"] = result.error();
  return push({json::dump(line)});
}

bool Outbox::answer(const Json& id, const JsonText& text) {
  // The text is spliced in as it stands, so it must already be valid JSON.
  return push({fmt::format(R"({{"id":{},"ok":{}}})", json::dump(id), text.text)});
}

bool Outbox::event(std::string_view name, const Json& payload) {
  return push(
      {fmt::format(R"({{"event":{},"payload":{}}})", json::dump(Json(name)), json::dump(payload))});
}

bool Outbox::channel(std::uint64_t channel, Json message, bool may_wait) {
  if (plain_data(message))
    return push({std::move(message["data"].get_ref<std::string&>()), channel, true}, may_wait);
  return push(
      {fmt::format(R"({{"channel":{},"message":{}}})", channel, json::dump(message)), channel});
}

bool Outbox::push(Item item, bool may_wait) {
  std::unique_lock lock(mutex_);
  // Room is checked before the item is counted, so one item can carry bytes_ past kBound. Closing
  // also ends the wait, and the push then drops its item.
  if (may_wait) room_.wait(lock, [&] { return closed_ || bytes_ < kBound; });
  if (closed_) return false;
  bytes_ += item.text.size();
  if (item.data && !items_.empty()) {
    Item& last = items_.back();
    // Only the last item is tried, which keeps messages in order. With 200 KiB waiting, a 60 KiB
    // chunk would pass the 256 KiB limit and starts a new item. A merge returns false because a
    // non-empty queue already has its drain under way.
    if (last.data && last.channel == item.channel &&
        last.text.size() + item.text.size() <= kMaxMerged) {
      last.text += item.text;
      return false;
    }
  }
  items_.push_back(std::move(item));
  return !std::exchange(busy_, true);
}

std::optional<std::string> Outbox::take_batch(std::size_t budget) {
  std::deque<Item> batch;
  {
    std::lock_guard lock(mutex_);
    if (closed_ || items_.empty()) {
      busy_ = false;
      return std::nullopt;
    }
    std::size_t size = 0;
    // The size is tested before each item is added, so a batch may exceed the budget: with a
    // budget of 100 and items of 60 bytes, it takes two.
    while (!items_.empty() && (batch.empty() || size < budget)) {
      size += items_.front().text.size();
      batch.push_back(std::move(items_.front()));
      items_.pop_front();
    }
    bytes_ -= size;
  }
  room_.notify_all();
  std::string script = "[";
  bool first = true;
  for (auto& item : batch) {
    if (!std::exchange(first, false)) script += ',';
    if (item.data) {
      script += fmt::format(R"({{"channel":{},"message":{{"kind":"data","data":)", item.channel);
      script.reserve(script.size() + item.text.size() + item.text.size() / 8 + 2);
      json::append_string(script, item.text);
      script += "}}";
    } else
      script += item.text;
  }
  script += ']';
  return script;
}

bool Outbox::has_room() {
  std::lock_guard lock(mutex_);
  return closed_ || bytes_ < kBound;
}

void Outbox::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    items_.clear();
    bytes_ = 0;
  }
  // Waiting producers wake, see closed_ and return instead of blocking for good.
  room_.notify_all();
}

}  // namespace tevask::host
