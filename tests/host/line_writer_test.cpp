#include "host/line_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace tevask::host {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (auto nl = text.find('\n'); nl != text.npos; nl = text.find('\n', start)) {
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  EXPECT_EQ(start, text.size()) << "output ends inside a line";
  return out;
}

// The writer's output. Held, it keeps the writer in its first write until released, so that
// everything queued meanwhile is there when it takes its next batch, as behind a reader that
// stopped reading.
class Output {
 public:
  explicit Output(bool held) : released_(!held) {}
  LineWriter::Sink sink() {
    return {[this](std::string_view bytes) {
              std::unique_lock lock(mutex_);
              if (!entered_) {
                entered_ = true;
                changed_.notify_all();
                changed_.wait(lock, [&] { return released_; });
              }
              text_.append(bytes);
              changed_.notify_all();
            },
            [] {}};
  }
  void wait_until_held() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return entered_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  void wait_for_lines(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return std::ranges::count(text_, '\n') >= std::ptrdiff_t(n); });
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_of(text_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_;
  std::string text_;
};

std::string data_line(std::uint64_t channel, const std::string& text) {
  return json::dump(Json{{"channel", channel}, {"message", {{"kind", "data"}, {"data", text}}}});
}

// Every data message given is queued while the writer is held behind the line "first".
std::vector<std::string> written(
    const std::vector<std::pair<std::uint64_t, std::string>>& messages) {
  Output out(true);
  LineWriter writer(out.sink());
  writer.in_order({"first"});
  out.wait_until_held();
  for (const auto& [channel, text] : messages) writer.data(channel, text, true);
  out.release();
  writer.finish();
  return out.lines();
}

// Joined data of one channel never passes what stood between its pieces: another channel's
// data, a bulk event, a line of the other lane.
TEST(LineWriter, JoinsAdjacentDataOfAChannelWithoutMovingItPastOtherLines) {
  Output out(true);
  LineWriter writer(out.sink());
  writer.in_order({"first"});
  out.wait_until_held();
  writer.data(1, "a", true);
  writer.data(1, "b", true);
  writer.bulk({R"({"event":"e",)", R"("payload":1})"}, true);
  writer.data(1, "c", true);
  writer.data(2, "d", true);
  writer.data(1, "e", true);
  writer.data(1, "f", true);
  writer.in_order({R"({"event":"in order"})"});
  writer.data(1, "g", true);
  writer.data(1, "h", true);
  out.release();
  writer.finish();
  EXPECT_EQ(out.lines(), (std::vector<std::string>{
                             "first",
                             data_line(1, "ab"),
                             R"({"event":"e","payload":1})",
                             data_line(1, "c"),
                             data_line(2, "d"),
                             data_line(1, "ef"),
                             R"({"event":"in order"})",
                             data_line(1, "gh"),
                         }));
}

// A data line is what the library writes for the same message, whatever its bytes, joined or
// not.
TEST(LineWriter, WritesDataOfAnyBytesAsTheLibraryWritesTheMessage) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  struct Case {
    const char* name;
    std::vector<std::string> chunks;  // adjacent data of one channel
  };
  const Case cases[] = {
      {"every byte value", {every_byte}},
      {"quotes, backslashes and control bytes",
       {"\"a\\b\"\x01\x1f\x7f\t\n\r\b\f/\x1b[31m", std::string("nul\0nul", 7)}},
      {"text beyond ASCII", {"ñ á € 😀", "C:\\Proyectos\\web"}},
      {"bytes that are not UTF-8",
       {"a\xC3(b", "\xED\xA0\x80", "\xC0\xAF\xFF", "\xF4\x90\x80\x80", "\xF0\x9F\x98"}},
      {"a character cut between two reads is one character", {"\xE2\x82", "\xAC!"}},
      {"every byte value, twice, at either end of a read", {every_byte, every_byte}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::uint64_t, std::string>> messages;
    std::string whole;
    for (const auto& chunk : c.chunks) {
      messages.emplace_back(7, chunk);
      whole += chunk;
    }
    EXPECT_EQ(written(messages), (std::vector<std::string>{"first", data_line(7, whole)}))
        << c.name;
  }
}

// Data that follows data just written waits for more, and goes out when enough has come, when a
// line of the other lane waits, or at the end; with a short wait, it goes out by itself.
TEST(LineWriter, DataOfAFloodWaitsForMoreWithoutHoldingAnythingElse) {
  {
    Output out(false);
    LineWriter writer(out.sink(), std::chrono::hours(1));
    writer.data(1, "a", true);
    out.wait_for_lines(1);  // nothing was written before: at once
    writer.data(1, "b", true);
    writer.data(1, "c", true);
    writer.in_order({R"({"event":"in order"})"});
    out.wait_for_lines(3);
    std::string enough(LineWriter::kGatherBytes, 'x');
    writer.data(1, "d", true);
    writer.data(1, enough, true);
    out.wait_for_lines(4);
    writer.data(1, "e", true);
    writer.finish();
    EXPECT_EQ(out.lines(), (std::vector<std::string>{
                               data_line(1, "a"),
                               data_line(1, "bc"),
                               R"({"event":"in order"})",
                               data_line(1, "d" + enough),
                               data_line(1, "e"),
                           }));
  }
  {
    Output out(false);
    LineWriter writer(out.sink(), std::chrono::milliseconds(1));
    writer.data(1, "a", true);
    out.wait_for_lines(1);
    writer.data(1, "b", true);
    out.wait_for_lines(2);
    EXPECT_EQ(out.lines().back(), data_line(1, "b"));
  }
}

}  // namespace
}  // namespace tevask::host
