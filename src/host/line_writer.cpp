#include "host/line_writer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "base/json_writer.hpp"
#include "host/threads.hpp"

namespace tevask::host {
namespace {

std::size_t size_of(const LineWriter::Line& line) {
  std::size_t bytes = 1;
  for (const auto& piece : line) bytes += piece.size();
  return bytes;
}

}  // namespace

LineWriter::LineWriter(Sink sink, std::chrono::microseconds gather)
    : sink_(std::move(sink)), gather_(gather), thread_([this] { loop(); }) {}

void LineWriter::bulk(Line line, bool may_wait) {
  auto bytes = size_of(line);
  push_bulk({std::move(line), bytes}, may_wait);
}

void LineWriter::data(std::uint64_t channel, std::string text, bool may_wait) {
  // The raw bytes count toward the bound: the escaped line is made later, by the writer.
  auto bytes = text.size() + 1;
  Line line;
  line.push_back(std::move(text));
  push_bulk({std::move(line), bytes, 0, channel, true}, may_wait);
}

void LineWriter::push_bulk(Queued item, bool may_wait) {
  bool wake = true;
  {
    std::unique_lock lock(mutex_);
    if (may_wait) room_.wait(lock, [&] { return finished_ || queued_ < kBound; });
    if (finished_) return;
    queued_ += item.bytes;
    item.serial = ++bulk_serial_;
    bulk_.push_back(std::move(item));
    bulk_by_thread_[std::this_thread::get_id()] = bulk_serial_;
    // A writer gathering data wakes for enough of it, not for every read.
    wake = !gathering_ || queued_ >= kGatherBytes;
  }
  if (wake) ready_.notify_one();
}

std::uint64_t LineWriter::mark() {
  std::lock_guard lock(mutex_);
  return bulk_serial_;
}

void LineWriter::in_order(Line line) {
  auto bytes = size_of(line);
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    queued_ += bytes;
    control_.push_back({std::move(line), bytes, bulk_serial_});
  }
  ready_.notify_one();
}

void LineWriter::answer(Line line, std::uint64_t since) {
  auto bytes = size_of(line);
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    queued_ += bytes;
    std::uint64_t after = 0;
    if (auto own = bulk_by_thread_.find(std::this_thread::get_id());
        own != bulk_by_thread_.end() && own->second > since)
      after = own->second;
    control_.push_back({std::move(line), bytes, after});
  }
  ready_.notify_one();
}

bool LineWriter::has_room() {
  std::lock_guard lock(mutex_);
  return queued_ < kBound;
}

void LineWriter::finish() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  room_.notify_all();
  ready_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void LineWriter::loop() {
  name_this_thread("host-writer");
  std::vector<Queued> batch;
  while (true) {
    batch.clear();
    std::size_t bytes = 0;
    std::uint64_t last_bulk = 0;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return finished_ || !control_.empty() || !bulk_.empty(); });
      // The deadline counts from the last data written, so a line of the other lane that
      // breaks the wait does not start it again.
      auto until = data_written_ + gather_;
      bool gathering = control_.empty() && !bulk_.empty() && bulk_.front().data &&
                       queued_ < kGatherBytes && std::chrono::steady_clock::now() < until;
      if (gathering) {
        gathering_ = true;
        ready_.wait_until(
            lock, until, [&] { return finished_ || !control_.empty() || queued_ >= kGatherBytes; });
        gathering_ = false;
      }
      while (!control_.empty() && control_.front().serial <= written_) {
        bytes += control_.front().bytes;
        batch.push_back(std::move(control_.front()));
        control_.pop_front();
      }
      // Else a piece of the bulk, never past the place of the first control line: a control
      // line waits only for bulk queued before it, so that bulk is there, and no control line
      // falls between two lines of the piece.
      if (batch.empty()) {
        if (bulk_.empty()) return;  // finished, and all written
        auto limit = control_.empty() ? bulk_serial_ : control_.front().serial;
        while (!bulk_.empty() && bulk_.front().serial <= limit &&
               (batch.empty() || bytes + bulk_.front().bytes <= kPiece)) {
          bytes += bulk_.front().bytes;
          last_bulk = bulk_.front().serial;
          batch.push_back(std::move(bulk_.front()));
          bulk_.pop_front();
        }
      }
    }
    write_out(batch);
    if (std::ranges::any_of(batch, &Queued::data)) data_written_ = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(mutex_);
      queued_ -= bytes;
      if (last_bulk != 0) {
        written_ = last_bulk;
        std::erase_if(bulk_by_thread_, [&](const auto& e) { return e.second <= written_; });
      }
    }
    room_.notify_all();
  }
}

void LineWriter::write_out(std::vector<Queued>& batch) {
  for (std::size_t i = 0; i < batch.size();) {
    const auto& item = batch[i];
    if (!item.data) {
      for (const auto& piece : item.line) sink_.write(piece);
      sink_.write("\n");
      ++i;
      continue;
    }
    // Adjacent data of one channel goes as one message: the lines of a piece stand one after
    // another in the stream, so joining them moves nothing past anything else.
    std::string_view text = item.line.front();
    std::size_t end = i + 1;
    while (end < batch.size() && batch[end].data && batch[end].channel == item.channel) ++end;
    if (end - i > 1) {
      joined_.clear();
      for (std::size_t k = i; k < end; ++k) joined_ += batch[k].line.front();
      text = joined_;
    }
    escaped_.clear();
    escaped_.reserve(text.size() + text.size() / 8 + 64);
    fmt::format_to(std::back_inserter(escaped_),
                   R"({{"channel":{},"message":{{"kind":"data","data":)", item.channel);
    json::append_string(escaped_, text);
    escaped_ += "}}\n";
    sink_.write(escaped_);
    i = end;
  }
  sink_.flush();
  // A view's replay can be megabytes in one message: buffers that large are given back, not
  // kept for the pieces that follow.
  constexpr std::size_t kKept = 1u << 20;
  if (escaped_.capacity() > kKept) std::string().swap(escaped_);
  if (joined_.capacity() > kKept) std::string().swap(joined_);
}

LineWriter::Sink standard_output() {
  return {
      [](std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); },
      [] { std::fflush(stdout); },
  };
}

}  // namespace tevask::host
