// A 200 MB flood in a session terminal with a page view attached, through the whole headless
// host (session, terminal, view stream, channel messages written as JSON lines on its output),
// against the same command in a bare terminal with a null view in this process and a plain read
// loop on a pseudo-terminal running the flood itself; with the bytes the host wrote. Then the run
// log: the chunks of a 50 MB run written through the log store, against a plain buffered file
// write of the same chunks.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/json.hpp"
#include "headless_pipe.hpp"
#include "outputs/run_logs.hpp"
#include "platform/programs.hpp"
#include "raw_pty.hpp"
#include "smoke.hpp"
#include "term/terminal.hpp"

using namespace tevask;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

const long long kBytes = bench::sized(200'000'000LL, 5'000'000LL);
const int kRounds = bench::sized(4, 1);

std::string flood(long long bytes) {
  return fmt::format("yes 'Compilando módulo de búsqueda… 73 % ok línea típica' | head -c {}",
                     bytes);
}
// Typed at the prompt; the end line is spelt so that the echoed command does not hold it.
std::string flood_command(int round) {
  return fmt::format("{}; printf 'FLOOD-%s-{}\\n' DONE", flood(kBytes), round);
}

// The same bash a session starts, with the integration, a null view and a listener that waits
// for the command's end.
class BareTerminal {
 public:
  BareTerminal(const fs::path& work, const fs::path& home) {
    pool_->set_integration_folder(work / "shell-integration");
    term::TerminalListener listener = [this](term::TerminalEvent e) {
      bool r = std::holds_alternative<term::event::Ready>(e);
      bool f = std::holds_alternative<term::event::CommandFinished>(e);
      if (!r && !f) return;
      std::lock_guard lock(mutex_);
      if (r) ready_ = true;
      if (f) ++finished_;
      changed_.notify_all();
    };
    auto launch = term::launch_for(*platform::find_executable("bash"));
    launch.env = {{"HOME", home.string()}, {"LANG", "C.UTF-8"}};
    if (!pool_->open("bench", work.string(), listener, std::nullopt, launch)) std::abort();
    terminal_ = *pool_->get("bench");
    (void)terminal_->attach_view(
        std::make_shared<const std::function<void(const term::ChannelEvent&)>>(
            [this](const term::ChannelEvent& e) {
              if (const auto* d = std::get_if<term::ChannelData>(&e))
                viewed_ += static_cast<long long>(d->data.size());
            }));
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready_; });
  }
  ~BareTerminal() { pool_->close("bench"); }

  double round(int n) {
    auto t0 = Clock::now();
    if (!terminal_->write(flood_command(n) + "\r")) std::abort();
    std::unique_lock lock(mutex_);
    int target = finished_ + 1;
    changed_.wait(lock, [&] { return finished_ == target; });
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }

 private:
  std::shared_ptr<term::Terminals> pool_ = std::make_shared<term::Terminals>();
  std::shared_ptr<term::Terminal> terminal_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  int finished_ = 0;
  std::atomic<long long> viewed_{0};
};

// A session opened through the host, with a page view attached on channel 1.
class HostSession {
 public:
  HostSession(const fs::path& data, const fs::path& home, const fs::path& work)
      : host_(data, home) {
    host_.send(
        fmt::format(R"({{"id":1,"cmd":"open_session","args":{{"folder":"{}"}}}})", work.string()));
    bool tracked = false;
    while (id_.empty() || !tracked) {
      auto line = host_.read_line();
      if (line.find(R"("tracked":true)") != std::string::npos) tracked = true;
      if (line.starts_with(R"({"id":1,"ok":{"id":")")) id_ = line.substr(20, 36);
    }
    host_.send(fmt::format(
        R"({{"id":2,"cmd":"term_open","args":{{"id":"{}","cols":120,"rows":30,"onEvent":{{"$channel":1}}}}}})",
        id_));
    while (!host_.read_line().starts_with(R"({"id":2,"ok")")) {
    }
  }

  // The time of one flood; `written` gets the bytes the host wrote meanwhile (channel lines,
  // output events and the rest).
  double round(int n, long long& written) {
    Json write{{"id", 10 + n},
               {"cmd", "term_write"},
               {"args", {{"id", id_}, {"data", flood_command(n) + "\r"}}}};
    auto t0 = Clock::now();
    host_.send(json::dump(write));
    written = host_.read_until(fmt::format("FLOOD-DONE-{}", n));
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }

 private:
  bench::HeadlessPipe host_;
  std::string id_;

 public:
  [[nodiscard]] pid_t pid() const { return host_.pid(); }
};

// The processor time the threads of `pid` named `name` have used, user and system.
double thread_cpu_seconds(pid_t pid, std::string_view name) {
  double ticks = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(fmt::format("/proc/{}/task", pid), ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string thread_name;
    std::getline(comm, thread_name);
    if (thread_name != name) continue;
    std::ifstream stat(task.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    // After the name: state, then ten fields, then utime and stime.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 0; i < 11; ++i) fields >> field;
    double utime = 0, stime = 0;
    fields >> utime >> stime;
    ticks += utime + stime;
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct Rate {
  double seconds;
  double mb_per_s;
};

Rate rate(double seconds, long long bytes) {
  return {seconds, static_cast<double>(bytes) / seconds / 1e6};
}

// The chunks of one 50 MB run, through the log store and through a plain buffered file.
std::pair<double, double> run_log(const fs::path& dir, std::size_t chunk_size) {
  const std::string chunk(chunk_size, 'x');
  const std::uint64_t chunks =
      bench::sized(outputs::kLogCap - 1, std::uint64_t{1} << 20) / chunk_size;
  double best_log = 1e9, best_plain = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    auto folder = dir / fmt::format("outputs-{}-{}", chunk_size, round);
    fs::create_directories(folder);
    outputs::Outputs store;
    store.set_folder(folder);
    auto t0 = Clock::now();
    for (std::uint64_t i = 0; i < chunks; ++i) (void)store.append_output_log("actividad", 1, chunk);
    store.close_output_log("actividad");
    best_log = std::min(best_log, std::chrono::duration<double>(Clock::now() - t0).count());

    auto plain_path = folder / "plain.log";
    t0 = Clock::now();
    std::FILE* f = std::fopen(plain_path.c_str(), "wb");
    std::setvbuf(f, nullptr, _IOFBF, outputs::kBufferBytes);
    for (std::uint64_t i = 0; i < chunks; ++i) std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fclose(f);
    best_plain = std::min(best_plain, std::chrono::duration<double>(Clock::now() - t0).count());
    fs::remove_all(folder);
  }
  return {best_log, best_plain};
}

}  // namespace

int main() {
  auto root = bench::temp_dir();
  auto home = root / "home";
  auto work = root / "work";
  fs::create_directories(home);
  fs::create_directories(work);

  (void)bench::raw_pty_read(flood(kBytes / 10));  // warm the page cache and the programs
  // Alternate rounds, so all see the same machine.
  double raw_best = 1e9, bare_best = 1e9, host_best = 1e9;
  long long written_most = 0;
  double bare_reader_cpu = 0, host_reader_cpu = 0, host_writer_cpu = 0;
  {
    BareTerminal bare_terminal(work, home);
    HostSession session(root / "data", home, work);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto bare_reader = thread_cpu_seconds(::getpid(), "term-reader");
    auto host_reader = thread_cpu_seconds(session.pid(), "term-reader");
    auto host_writer = thread_cpu_seconds(session.pid(), "host-writer");
    for (int n = 0; n < kRounds; ++n) {
      raw_best = std::min(raw_best, bench::raw_pty_read(flood(kBytes)).seconds);
      bare_best = std::min(bare_best, bare_terminal.round(n));
      long long written = 0;
      host_best = std::min(host_best, session.round(n, written));
      written_most = std::max(written_most, written);
    }
    bare_reader_cpu = (thread_cpu_seconds(::getpid(), "term-reader") - bare_reader) / kRounds;
    host_reader_cpu = (thread_cpu_seconds(session.pid(), "term-reader") - host_reader) / kRounds;
    host_writer_cpu = (thread_cpu_seconds(session.pid(), "host-writer") - host_writer) / kRounds;
  }
  auto raw = rate(raw_best, kBytes);
  auto bare = rate(bare_best, kBytes);
  auto host = rate(host_best, kBytes);
  bench::check(raw.mb_per_s > 0 && bare.mb_per_s > 0 && host.mb_per_s > 0, "a flood was not timed");
  bench::check(written_most >= kBytes, "the host wrote less than the flood");
  std::printf("a %lld MB flood typed into a bash session (best of %d)\n", kBytes / 1'000'000,
              kRounds);
  std::printf("  raw read loop:              %7.1f MB/s (%.2f s)\n", raw.mb_per_s, raw.seconds);
  std::printf("  terminal, null view:        %7.1f MB/s (%.2f s)\n", bare.mb_per_s, bare.seconds);
  std::printf("  session, view on the host:  %7.1f MB/s (%.2f s)\n", host.mb_per_s, host.seconds);
  std::printf("  channel cost:               %6.1f %% (goal < 20 %%)\n",
              (1.0 - host.mb_per_s / bare.mb_per_s) * 100.0);
  std::printf("  session against raw loop:   %7.2f (goal >= 0.90)\n", host.mb_per_s / raw.mb_per_s);
  std::printf(
      "  pty reader's processor time per flood: %.2f s in the session, %.2f s in the bare "
      "terminal (%.2fx); the host's writer %.2f s\n",
      host_reader_cpu, bare_reader_cpu, host_reader_cpu / bare_reader_cpu, host_writer_cpu);
  std::printf("  host output, most of a round: %.1f MB, %.2fx the flood (goal <= 1.10)\n",
              static_cast<double>(written_most) / 1e6,
              static_cast<double>(written_most) / static_cast<double>(kBytes));

  for (std::size_t size : {std::size_t{16384}, std::size_t{256}}) {
    auto [log, plain] = run_log(root, size);
    auto bytes = static_cast<long long>(bench::sized(outputs::kLogCap - 1, std::uint64_t{1} << 20) /
                                        size * size);
    auto l = rate(log, bytes), p = rate(plain, bytes);
    std::printf("run log, %zu-byte chunks, %.1f MB\n", size, static_cast<double>(bytes) / 1e6);
    std::printf("  plain buffered file: %7.1f MB/s\n", p.mb_per_s);
    std::printf("  log store:           %7.1f MB/s\n", l.mb_per_s);
    std::printf("  ratio:               %7.2f (goal >= 0.80)\n", l.mb_per_s / p.mb_per_s);
  }
  fs::remove_all(root);
  return 0;
}
