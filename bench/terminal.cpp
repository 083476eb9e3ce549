// Terminal output: a command printing 200 MB through a whole terminal (pseudo-terminal, reader
// thread, UTF-8 decoding, escape scanning, the screen-line model of a running command, the
// scrollback, a null view and a listener that drops the events), against a plain read loop on
// a pseudo-terminal running the same command. Peak memory of the terminal run, for two output
// sizes, shows that it is bounded by the scrollback and not by the output. Then the latency
// from a marker printed by the shell to its event at the listener.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "raw_pty.hpp"
#include "smoke.hpp"
#include "term/terminal.hpp"

using namespace tevask;
using Clock = std::chrono::steady_clock;

namespace {

const long long kBytes = bench::sized(200'000'000LL, 5'000'000LL);

// The shell's own token makes the capture of a running command start and end.
std::string producer(long long bytes) {
  return fmt::format(
      "m=\";tevask=$TEVASK_MARK\"; printf '\\033]133;C%s\\007' \"$m\"; "
      "yes 'Compilando módulo de búsqueda… 73 % \\033[32mok\\033[0m línea típica' | head -c {}; "
      "printf '\\033]133;D;0%s\\007' \"$m\"",
      bytes);
}

long peak_rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  return -1;
}

void reset_peak_rss() {
  int fd = ::open("/proc/self/clear_refs", O_WRONLY);
  if (fd < 0) return;
  [[maybe_unused]] auto n = ::write(fd, "5", 1);
  ::close(fd);
}

using bench::Throughput;

// The baseline: the same command read with plain blocking reads.
Throughput raw_loop(long long bytes) {
  return bench::raw_pty_read(producer(bytes),
                             {{"TEVASK_MARK", "00000000000000000000000000000000"}});
}

Throughput through_terminal(long long bytes) {
  auto pool = std::make_shared<term::Terminals>();
  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  std::atomic<long long> captured{0}, viewed{0};
  term::TerminalListener listener = [&](term::TerminalEvent e) {
    if (auto* o = std::get_if<term::event::Output>(&e))
      captured += static_cast<long long>(o->text.size());
    if (std::holds_alternative<term::event::CommandFinished>(e)) {
      std::lock_guard lock(m);
      finished = true;
      cv.notify_all();
    }
  };
  auto t0 = Clock::now();
  term::ShellLaunch launch{"/bin/sh", {"-c", producer(bytes)}, term::ShellKind::Posix, {}};
  auto opened = pool->open("bench", "/", listener, std::nullopt, launch);
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error().c_str());
    std::abort();
  }
  (void)(*pool->get("bench"))
      ->attach_view(std::make_shared<const std::function<void(const term::ChannelEvent&)>>(
          [&](const term::ChannelEvent& e) {
            if (const auto* d = std::get_if<term::ChannelData>(&e))
              viewed += static_cast<long long>(d->data.size());
          }));
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return finished; });
  }
  double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  if (captured.load() < bytes) std::fprintf(stderr, "captured only %lld bytes\n", captured.load());
  pool->close("bench");
  return {seconds, viewed.load()};
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// Each marker carries the moment bash printed it; the listener notes when its event arrives.
std::vector<double> marker_latency_us(int samples) {
  auto pool = std::make_shared<term::Terminals>();
  std::mutex m;
  std::condition_variable cv;
  std::vector<double> lat;
  term::TerminalListener listener = [&](term::TerminalEvent e) {
    auto* cwd = std::get_if<term::event::Cwd>(&e);
    if (!cwd) return;
    auto now = std::chrono::duration<double, std::micro>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    double printed = std::strtod(cwd->cwd.c_str(), nullptr) * 1e6;
    std::lock_guard lock(m);
    lat.push_back(now - printed);
    cv.notify_all();
  };
  term::ShellLaunch launch{
      "/bin/bash",
      {"--norc", "-c",
       "stty -echo; while read -r l; do "
       "printf '\\033]633;P;Cwd=%s;tevask=%s\\007' \"$EPOCHREALTIME\" \"$TEVASK_MARK\"; done"},
      term::ShellKind::Posix,
      {{"LC_ALL", "C"}}};
  if (!pool->open("latency", "/", listener, std::nullopt, launch)) std::abort();
  auto terminal = *pool->get("latency");
  for (int i = 0; i < samples; ++i) {
    if (!terminal->write("x\r")) std::abort();
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(5),
                     [&] { return lat.size() == static_cast<std::size_t>(i + 1); }))
      break;
  }
  pool->close("latency");
  return lat;
}

}  // namespace

int main() {
  (void)raw_loop(kBytes / 10);  // warm the page cache and the programs

  Throughput raw{1e9, 0}, term{1e9, 0};
  for (int round = 0; round < bench::sized(3, 1); ++round) {
    auto r = raw_loop(kBytes);
    if (r.seconds < raw.seconds) raw = r;
    auto t = through_terminal(kBytes);
    if (t.seconds < term.seconds) term = t;
  }
  double raw_rate = static_cast<double>(raw.bytes) / raw.seconds / 1e6;
  // The same command prints the same bytes; the view saw them all but what came before it was
  // attached, right after the open.
  double term_rate = static_cast<double>(raw.bytes) / term.seconds / 1e6;
  std::printf("output throughput, %lld MB printed by `yes | head` in a pseudo-terminal\n",
              kBytes / 1'000'000);
  std::printf("  raw read loop:   %7.1f MB/s (%.2f s, %lld bytes)\n", raw_rate, raw.seconds,
              raw.bytes);
  std::printf("  whole terminal:  %7.1f MB/s (%.2f s, %lld bytes to the view)\n", term_rate,
              term.seconds, term.bytes);
  std::printf("  ratio:           %7.2f (goal >= 0.90)\n", term_rate / raw_rate);

  // The peak is reset before each run, so it shows what that run needed at most.
  for (long long bytes : {kBytes / 4, kBytes}) {
    reset_peak_rss();
    long before = peak_rss_kib();
    (void)through_terminal(bytes);
    std::printf("  peak resident memory, %3lld MB of output: %ld KiB (%ld KiB before the run)\n",
                bytes / 1'000'000, peak_rss_kib(), before);
  }

  bench::check(raw.bytes > 0 && term.bytes > 0, "no output reached the loop or the view");
  auto lat = marker_latency_us(bench::sized(2000, 20));
  if (lat.empty()) return 1;
  std::printf("marker to event latency, %zu markers from bash\n", lat.size());
  std::printf("  p50 %.0f us, p99 %.0f us, max %.0f us\n", percentile(lat, 0.50),
              percentile(lat, 0.99), percentile(lat, 1.0));
  return 0;
}
