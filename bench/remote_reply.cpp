// The remote reply reader on an event stream that never answers until its last line: a
// 2,000,000-byte stream and one four times as long, both fed in 1 KiB chunks. Each line is
// examined once, so the time per byte stays the same as the stream grows; the floor measured in
// the same run is what appending the chunks and finding their line feeds alone costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "agent/remote/request.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "smoke.hpp"

using namespace tevask;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kChunk = 1024;
const std::size_t kBase = tevask::bench::sized<std::size_t>(2'000'000, 100'000);

// "data:" lines of JSON-RPC messages with other ids, blank lines between events, and the answer
// as the very last line.
std::string stream_of(std::size_t size) {
  const std::string event =
      "event: message\n"
      "data: {\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"content\":[{\"type\":\"text\",\"text\":"
      "\"progreso del trabajo: paso completado sin novedades\"}]}}\n\n";
  const std::string answer = "data: {\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}\n";
  std::string out;
  out.reserve(size);
  while (out.size() + event.size() + answer.size() <= size) out += event;
  out.append(size - out.size() - answer.size(), ':');  // a comment line that pads to the size
  out.back() = '\n';
  out += answer;
  return out;
}

double best_seconds(int rounds, const auto& run) {
  double best = 1e9;
  rounds = tevask::bench::sized(rounds, 1);
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

double read_stream_of(const std::string& stream, int rounds) {
  return best_seconds(rounds, [&] {
    agent::remote::ReplyReader reader(2, false, stream.size());
    host::HttpHead head{200, {{"content-type", "text/event-stream"}}};
    reader.head(head);
    for (std::size_t at = 0; at < stream.size(); at += kChunk)
      if (!reader.chunk(std::string_view(stream).substr(at, kChunk))) break;
    auto text = reader.finish(std::nullopt);
    if (!text) std::abort();
    benchmark::DoNotOptimize(text);
  });
}

double read_stream(const std::string& stream) {
  return read_stream_of(stream, 15);
}

double floor_stream(const std::string& stream) {
  return best_seconds(7, [&] {
    std::string buffer;
    std::size_t lines = 0;
    for (std::size_t at = 0; at < stream.size(); at += kChunk) {
      auto piece = std::string_view(stream).substr(at, kChunk);
      auto from = buffer.size();
      buffer.append(piece);
      for (auto* p = buffer.data() + from;
           (p = static_cast<char*>(std::memchr(p, '\n', buffer.data() + buffer.size() - p))); ++p)
        ++lines;
    }
    benchmark::DoNotOptimize(lines);
  });
}

// What reading the stream costs when the whole buffer is decoded and every line examined again
// after each chunk: the growth the reader avoids.
double rescan_stream(const std::string& stream) {
  return best_seconds(3, [&] {
    std::string buffer;
    bool found = false;
    for (std::size_t at = 0; at < stream.size() && !found; at += kChunk) {
      buffer.append(std::string_view(stream).substr(at, kChunk));
      auto text = utf8::make_valid(buffer);
      std::string_view rest = text;
      while (!rest.empty() && !found) {
        auto end = rest.find('\n');
        auto line = rest.substr(0, end);
        rest = end == rest.npos ? std::string_view() : rest.substr(end + 1);
        if (line.starts_with("data:")) {
          auto value = Json::parse(line.substr(5), nullptr, false);
          found = value.is_object() && value.value("id", 0) == 2;
        }
      }
    }
    if (!found) std::abort();
  });
}

}  // namespace

int main() {
  const auto small = stream_of(kBase);
  const auto large = stream_of(4 * kBase);
  const double t_small = read_stream(small), t_large = read_stream(large);
  const double f_small = floor_stream(small), f_large = floor_stream(large);
  auto mbps = [](std::size_t bytes, double s) { return static_cast<double>(bytes) / s / 1e6; };
  std::printf("event-stream reader, 1 KiB chunks (best of 15)\n");
  std::printf("  %9zu bytes: %8.2f ms  %8.1f MB/s   floor %8.1f MB/s\n", small.size(),
              t_small * 1e3, mbps(small.size(), t_small), mbps(small.size(), f_small));
  std::printf("  %9zu bytes: %8.2f ms  %8.1f MB/s   floor %8.1f MB/s\n", large.size(),
              t_large * 1e3, mbps(large.size(), t_large), mbps(large.size(), f_large));
  std::printf("  time 4x stream / time 1x stream: %.2f (linear: 4.00)\n", t_large / t_small);
  std::printf("  reader / floor on the 1x stream: %.1fx\n", t_small / f_small);
  {
    // One line as long as the whole stream, without a line feed until its end.
    std::string line = "data: \"" + std::string(kBase - 10, 'x') + "\"\n";
    const double t_line = read_stream_of(line, 15);
    std::printf("  one %zu-byte line: %8.1f MB/s\n", line.size(), mbps(line.size(), t_line));
  }
  // The rescanning form grows with the square of the length, so it is measured on shorter
  // streams only.
  for (std::size_t size : {kBase / 20, kBase / 10}) {
    const auto s = stream_of(size);
    const double t_rescan = rescan_stream(s), t_once = read_stream(s);
    std::printf(
        "  %9zu bytes: rescanning after each chunk %8.1f MB/s, this reader %8.1f MB/s (%.0fx)\n",
        s.size(), mbps(s.size(), t_rescan), mbps(s.size(), t_once), t_rescan / t_once);
  }
  return 0;
}
