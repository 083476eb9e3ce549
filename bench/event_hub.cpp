// The event hub under a flood of terminal output: how many chunks it absorbs and events it
// delivers per second to a sink that drops them after building their payload, against sending
// every chunk straight to the same sink; and how much delay the 40 ms coalescing adds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "activities/events.hpp"
#include "smoke.hpp"

using namespace tevask;
using namespace tevask::activities;
using Clock = std::chrono::steady_clock;

namespace {

// Builds the payload as the real sink does, then drops it.
class CountingSink final : public EngineEventSink {
 public:
  void emit(EngineEvent event) override {
    auto payload = json::to_tree(event);
    benchmark::DoNotOptimize(payload);
    ++events;
    if (on_event) on_event(event);
  }
  std::atomic<std::uint64_t> events{0};
  std::function<void(const EngineEvent&)> on_event;
};

constexpr int kTerminals = 4;
const int kChunksEach = tevask::bench::sized(200000, 5000);
const std::string kChunk = "Compilando módulo de búsqueda… 73 %\n";

struct Flood {
  double seconds;
  std::uint64_t events;
};

template <class Push>
Flood flood(CountingSink& sink, Push push) {
  sink.events = 0;
  auto t0 = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < kTerminals; ++t)
    threads.emplace_back([&, t] {
      auto id = fmt::format("activity-{}", t);
      for (int i = 0; i < kChunksEach; ++i) push(id, i);
    });
  for (auto& th : threads) th.join();
  return {std::chrono::duration<double>(Clock::now() - t0).count(), sink.events.load()};
}

}  // namespace

int main() {
  const double chunks = double(kTerminals) * kChunksEach;

  // The hub: chunks queue and merge per run; a snapshot now and then forces them out.
  auto sink = std::make_shared<CountingSink>();
  auto hub = std::make_shared<EventHub>(sink);
  auto with_hub = flood(*sink, [&](const std::string& id, int i) {
    hub->push_output(id, 0, kChunk, "");
    if (i % 5000 == 0) hub->publish_event(EngineEvent::removed(id));
  });
  hub->flush_output_events();
  with_hub.events = sink->events.load();

  // Baseline: every chunk sent at once as its own event, one sender at a time.
  std::mutex one_at_a_time;
  auto direct = flood(*sink, [&](const std::string& id, int) {
    std::lock_guard lock(one_at_a_time);
    sink->emit(EngineEvent{EngineEvent::Output{id, 0, kChunk, ""}});
  });

  std::printf("flood: %d terminals x %d chunks of %zu bytes\n", kTerminals, kChunksEach,
              kChunk.size());
  std::printf("  hub:    %10.0f chunks/s absorbed, %8.0f events/s delivered (%llu events)\n",
              chunks / with_hub.seconds, double(with_hub.events) / with_hub.seconds,
              static_cast<unsigned long long>(with_hub.events));
  std::printf("  direct: %10.0f chunks/s, one event each\n", chunks / direct.seconds);
  std::printf("  ratio (hub over direct throughput): %.2fx\n", direct.seconds / with_hub.seconds);

  // Latency: a chunk every 2 ms for 2 s; each chunk's text is the time it was pushed.
  std::vector<double> delays;
  std::mutex delays_mutex;
  auto start = Clock::now();
  sink->on_event = [&](const EngineEvent& e) {
    auto* out = std::get_if<EngineEvent::Output>(&e.value);
    if (out == nullptr) return;
    auto now = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::lock_guard lock(delays_mutex);
    std::size_t pos = 0;
    while (pos < out->text.size()) {
      auto end = out->text.find('\n', pos);
      delays.push_back(now - std::stod(out->text.substr(pos, end - pos)));
      pos = end + 1;
    }
  };
  for (int i = 0; i < tevask::bench::sized(1000, 50); ++i) {
    auto pushed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    hub->push_output("latency", 0, fmt::format("{:.3f}\n", pushed), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  hub->flush_output_events();
  std::lock_guard lock(delays_mutex);
  tevask::bench::check(!delays.empty() && with_hub.events > 0, "the hub delivered nothing");
  std::sort(delays.begin(), delays.end());
  auto at = [&](double q) { return delays[std::size_t(q * double(delays.size() - 1))]; };
  std::printf("coalescing delay over %zu chunks: median %.1f ms, p99 %.1f ms, max %.1f ms\n",
              delays.size(), at(0.5), at(0.99), delays.back());
  return 0;
}
