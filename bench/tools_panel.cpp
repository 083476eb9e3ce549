// The tools panel's core against the programs a user would otherwise run, each baseline timed in
// the same run on the same data; every figure is the ratio of medians.
//   - the process list with about 500 processes against `ps -eo pid,ppid,comm,rss,time` plus
//     `ss -ltnp` (goal: at most 1.0x, and under 100 ms: the page asks every 2 s);
//   - a folder scan's walk over 200,000 entries against `find DIR -printf '%s\n' | wc -l`
//     (goal: at least 0.8x the entries per second);
//   - the duplicates scan hashing 256 MiB in 256 files of one size against `sha256sum` over the
//     same files (goal: at least 0.8x the speed);
//   - one `tool_http` GET of 256 KiB from a loopback server against `curl -o /dev/null`
//     (goal: at most 1.2x).
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "inspector/scans.hpp"
#include "reports/http_tool.hpp"
#include "tools/processes.hpp"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Milliseconds of one call of `f`.
double timed(const std::function<void()>& f) {
  auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::abort();
  }
}

struct Pair {
  double ours, baseline;
};

// Both sides in turns, one warm-up each.
Pair compare(int rounds, const std::function<void()>& ours, const std::function<void()>& baseline) {
  std::vector<double> a, b;
  for (int i = -1; i < rounds; ++i) {
    double x = timed(ours), y = timed(baseline);
    if (i < 0) continue;
    a.push_back(x);
    b.push_back(y);
  }
  return {median(a), median(b)};
}

tevask::inspector::ScanContext scan_context() {
  tevask::inspector::ScanLimits limits{std::uint64_t(-1), std::chrono::hours(1),
                                       std::uint64_t(1) << 40};
  return {limits, limits.read_budget, 0, std::make_shared<tevask::tools::ScanEntry>(),
          Clock::now()};
}

void processes(int rounds) {
  // Enough sleeping children to bring the machine to about 500 processes.
  std::vector<pid_t> children;
  auto count = tevask::tools::list_processes().size();
  for (auto n = count; n < 500; ++n) {
    pid_t pid = 0;
    char sleep[] = "/bin/sleep", forever[] = "600";
    char* argv[] = {sleep, forever, nullptr};
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0) children.push_back(pid);
  }
  std::size_t listed = 0;
  auto r = compare(
      rounds, [&] { listed = tevask::tools::list_processes().size(); },
      [] { shell("ps -eo pid,ppid,comm,rss,time > /dev/null && ss -ltnp > /dev/null"); });
  for (pid_t pid : children) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  std::printf(
      "tool_processes, %zu processes: %.1f ms; ps + ss %.1f ms: %.2fx (goal <= 1.0x, < 100 ms)\n",
      listed, r.ours, r.baseline, r.ours / r.baseline);
}

void folder_walk(const fs::path& base, int rounds) {
  auto root = base / "walk";
  // 200 folders of 1,000 empty files.
  for (int d = 0; d < 200; ++d) {
    auto dir = root / fmt::format("d{:03}", d);
    fs::create_directories(dir);
    for (int f = 0; f < 1000; ++f) std::ofstream(dir / fmt::format("f{:04}", f));
  }
  std::size_t entries = 0;
  auto r = compare(
      rounds,
      [&] {
        auto ctx = scan_context();
        tevask::inspector::InspectionResult result;
        auto files = tevask::inspector::scan_folder(root.string(), false, ctx, result);
        if (!files) std::abort();
        entries = ctx.visited;
      },
      [&] { shell(fmt::format("find '{}' -printf '%s\\n' | wc -l > /dev/null", root.string())); });
  std::printf(
      "folder scan walk, %zu entries: %.0f entries/s; find %.0f entries/s: %.2fx (goal >= 0.8x)\n",
      entries, entries / r.ours * 1000, entries / r.baseline * 1000, r.baseline / r.ours);
  fs::remove_all(root);
}

void duplicates(const fs::path& base, int rounds) {
  auto root = base / "dups";
  fs::create_directories(root);
  std::mt19937_64 rng(5);
  std::string content(1 << 20, '\0');
  for (int f = 0; f < 256; ++f) {
    for (auto& c : content) c = static_cast<char>(rng());
    std::ofstream(root / fmt::format("f{:03}", f), std::ios::binary) << content;
  }
  auto r = compare(
      rounds,
      [&] {
        auto ctx = scan_context();
        tevask::inspector::InspectionResult result;
        if (!tevask::inspector::scan_duplicates(root.string(), ctx, result)) std::abort();
      },
      [&] {
        shell(fmt::format("find '{}' -type f -print0 | xargs -0 sha256sum > /dev/null",
                          root.string()));
      });
  std::printf("duplicates, 256 MiB hashed: %.0f MB/s; sha256sum %.0f MB/s: %.2fx (goal >= 0.8x)\n",
              268.4 / r.ours * 1000, 268.4 / r.baseline * 1000, r.baseline / r.ours);
  fs::remove_all(root);
}

void http(int rounds) {
  httplib::Server server;
  std::string body(256 << 10, 'x');
  server.Get("/", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();
  auto url = fmt::format("http://127.0.0.1:{}/", port);
  // curl's own count of its transfer, without its process start, as a second baseline.
  std::vector<double> transfer;
  auto r = compare(
      rounds * 4,
      [&] {
        auto reply = tevask::reports::http_request("GET", url, "", "");
        if (!reply || reply->body.size() != body.size()) std::abort();
      },
      [&] {
        auto command = fmt::format("curl -s -o /dev/null -w '%{{time_total}}' '{}'", url);
        FILE* out = ::popen(command.c_str(), "r");
        double seconds = 0;
        if (out == nullptr || std::fscanf(out, "%lf", &seconds) != 1) std::abort();
        ::pclose(out);
        transfer.push_back(seconds * 1000);
      });
  server.stop();
  serving.join();
  double curl_transfer = median(transfer);
  std::printf(
      "tool_http, 256 KiB GET: %.2f ms; curl %.2f ms: %.2fx (goal <= 1.2x); curl's own transfer "
      "time %.2f ms: %.2fx\n",
      r.ours, r.baseline, r.ours / r.baseline, curl_transfer, r.ours / curl_transfer);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  auto base = (fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
              fmt::format("tevask-bench-tools-{}", ::getpid());
  fs::create_directories(base);
  processes(rounds);
  folder_walk(base, rounds);
  duplicates(base, rounds);
  http(rounds);
  fs::remove_all(base);
}
