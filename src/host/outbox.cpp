#include "host/outbox.hpp"

#include <fmt/format.h>

#include <utility>

#include "base/utf8.hpp"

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

// `text` as a JSON string literal: terminal output is mostly plain text with escape
// sequences, so runs of safe bytes are copied whole. Bytes that are not UTF-8 become U+FFFD.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + text.size() / 8 + 2);
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size()) {
      auto c = static_cast<unsigned char>(text[run]);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++run;
    }
    out.append(text, i, run - i);
    i = run;
    if (i == text.size()) break;
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      auto d = utf8::decode(text, i);
      if (d.kind == utf8::Sequence::Kind::Valid)
        out.append(text, i, d.length);
      else
        out += "\\ufffd";
      i += d.length;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    ++i;
  }
  out += '"';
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
  return push({fmt::format(R"({{"id":{},"ok":{}}})", json::dump(id), text.text)});
}

bool Outbox::event(std::string_view name, const Json& payload) {
  return push(
      {fmt::format(R"({{"event":{},"payload":{}}})", json::dump(Json(name)), json::dump(payload))});
}

bool Outbox::channel(std::uint64_t channel, Json message) {
  if (plain_data(message))
    return push({std::move(message["data"].get_ref<std::string&>()), channel, true});
  return push(
      {fmt::format(R"({{"channel":{},"message":{}}})", channel, json::dump(message)), channel});
}

bool Outbox::push(Item item) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  if (item.data && !items_.empty()) {
    Item& last = items_.back();
    if (last.data && last.channel == item.channel &&
        last.text.size() + item.text.size() <= kMaxMerged) {
      last.text += item.text;
      return false;
    }
  }
  items_.push_back(std::move(item));
  return !std::exchange(busy_, true);
}

std::optional<std::string> Outbox::take_script(std::size_t budget) {
  std::deque<Item> batch;
  {
    std::lock_guard lock(mutex_);
    if (closed_ || items_.empty()) {
      busy_ = false;
      return std::nullopt;
    }
    std::size_t size = 0;
    while (!items_.empty() && (batch.empty() || size < budget)) {
      size += items_.front().text.size();
      batch.push_back(std::move(items_.front()));
      items_.pop_front();
    }
  }
  std::string script = fmt::format("window.{}?.([", kDeliver);
  bool first = true;
  for (auto& item : batch) {
    if (!std::exchange(first, false)) script += ',';
    if (item.data) {
      script += fmt::format(R"({{"channel":{},"message":{{"kind":"data","data":)", item.channel);
      append_json_string(script, item.text);
      script += "}}";
    } else
      script += item.text;
  }
  // A value of its own: WebKit reports a script whose result is undefined as a failure.
  script += "]);0";
  return script;
}

void Outbox::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  items_.clear();
}

}  // namespace tevask::host
