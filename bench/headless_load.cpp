// The core under load through `tevask-headless`: 20 sessions each print 50 MB (`yes | head`)
// as runs of activities at once, while a trivial command is asked every 20 ms. Its output is
// read by a fast reader, then by a slow one (about 30 MB/s). Reports the live-output event bytes
// against the output itself and the most one run got in one event (at most the tail the page
// keeps), the commands' answer p50/p99 during the load, and the core's memory: idle, at its
// peak, and 5 s after the runs ended (idle: started, before the sessions). Goals: p99 < 100 ms,
// settled memory within 2× idle.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "activities/events.hpp"
#include "base/json.hpp"
#include "headless_pipe.hpp"
#include "smoke.hpp"
#include "stats.hpp"

using namespace tevask;
using namespace tevask::bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

long status_kib(pid_t pid, const char* field) {
  std::ifstream in(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field)) return std::atol(line.c_str() + std::string_view(field).size());
  return 0;
}

// How each flood's command ends, before its index.
constexpr std::string_view kFloodEnd = "printf 'FIN-%s\\n' ";

// Reads the host's output on a thread of its own: answers are handed over, output events are
// measured, and the floods' end marks are noted.
class Reader {
 public:
  Reader(HeadlessPipe& pipe, double mb_per_s) : pipe_(pipe), mb_per_s_(mb_per_s) {
    thread_ = std::thread([this] { loop(); });
  }
  ~Reader() { thread_.join(); }  // the host's exit ends the output

  std::string answer(int id) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return answers_.contains(id); });
    return answers_[id];
  }
  void wait_for_marks(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return marks_.size() >= count; });
  }
  // Until the run of flood `index` is seen running: before that its terminal counts as idle and
  // the next open past the pool's soft limit may evict it.
  void wait_for_running(int index) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return running_.contains(index); });
  }

  // Snapshots are read whole only while the sessions open: later ones carry the runs' output.
  std::atomic<bool> watching_runs{true};
  std::atomic<long long> output_event_bytes{0};
  std::atomic<long long> output_events{0};
  std::atomic<long long> largest_event_text{0};

 private:
  void loop() {
    const auto started = Clock::now();
    long long read = 0;
    while (auto line = pipe_.next_line()) {
      read += static_cast<long long>(line->size()) + 1;
      if (mb_per_s_ > 0) {
        // A slow client: never ahead of its rate.
        auto due =
            started + std::chrono::duration<double>(static_cast<double>(read) / (mb_per_s_ * 1e6));
        std::this_thread::sleep_until(due);
      }
      if (line->starts_with(R"({"id":)")) {
        std::lock_guard lock(mutex_);
        answers_[std::stoi(line->substr(6))] = std::move(*line);
        changed_.notify_all();
        continue;
      }
      if (line->find(R"("kind":"snapshot")") != std::string::npos) {
        if (watching_runs) note_running(*line);
        continue;
      }
      if (line->find(R"("kind":"output")") == std::string::npos) continue;
      // Read without building a tree: parsing every event whole made this reader the slowest
      // part, so answers waited behind output it had not taken yet.
      const auto [text_bytes, text_end] = string_at(*line, R"("text":")");
      const long long pending_bytes = string_at(*line, R"("pending":")").first;
      output_event_bytes += text_bytes + pending_bytes;
      ++output_events;
      if (text_bytes > largest_event_text) largest_event_text = text_bytes;
      const std::string_view raw = std::string_view(*line).substr(0, text_end);
      for (auto at = raw.find("FIN-"); at != raw.npos; at = raw.find("FIN-", at + 1)) {
        auto end = raw.find_first_not_of("0123456789", at + 4);
        if (end == at + 4 || end == raw.npos) continue;
        std::lock_guard lock(mutex_);
        marks_.insert(std::string(raw.substr(at, end - at)));
        changed_.notify_all();
      }
    }
  }

  // The decoded UTF-8 length of the JSON string that follows `key` in `line`, and where it ends.
  static std::pair<long long, std::size_t> string_at(std::string_view line, std::string_view key) {
    auto at = line.find(key);
    if (at == line.npos) return {0, 0};
    long long bytes = 0;
    std::size_t i = at + key.size();
    while (i < line.size() && line[i] != '"') {
      if (line[i] != '\\') {
        ++bytes;
        ++i;
      } else if (i + 5 < line.size() && line[i + 1] == 'u') {
        unsigned unit = std::stoul(std::string(line.substr(i + 2, 4)), nullptr, 16);
        bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : (unit >= 0xD800 && unit < 0xE000) ? 2 : 3;
        i += 6;
      } else {
        ++bytes;
        i += 2;
      }
    }
    return {bytes, i};
  }

  void note_running(const std::string& line) {
    auto parsed = json::parse(line);
    if (!parsed) return;
    const auto& activity = (*parsed)["payload"]["activity"];
    if (!activity.contains("runs")) return;
    for (const auto& run : activity["runs"]) {
      if (!run.value("running", false)) continue;
      auto command = run.value("command", std::string());
      auto at = command.rfind(kFloodEnd);
      if (at == std::string::npos) continue;
      std::lock_guard lock(mutex_);
      running_.insert(std::atoi(command.c_str() + at + kFloodEnd.size()));
      changed_.notify_all();
    }
  }

  HeadlessPipe& pipe_;
  const double mb_per_s_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, std::string> answers_;
  std::set<std::string> marks_;
  std::set<int> running_;
  std::thread thread_;
};

struct Figures {
  double p50 = 0, p99 = 0;
  long idle_kib = 0, open_kib = 0, peak_kib = 0, settled_kib = 0;
  long long event_bytes = 0, events = 0, largest = 0;
  double flood_s = 0;  // from the start until every flood ended
  long long output_bytes = 0;
  int sessions = 0;
};

Figures load(const fs::path& root, int sessions, long long bytes, double reader_mb_per_s) {
  auto data = root / fmt::format("data-{}", reader_mb_per_s);
  auto work = root / "proyecto";
  fs::create_directories(work);
  Figures f;
  HeadlessPipe pipe(data, root);
  Reader reader(pipe, reader_mb_per_s);
  int next = 1;
  auto call = [&](const std::string& cmd, const Json& args) {
    int id = next++;
    pipe.send(json::dump(Json{{"id", id}, {"cmd", cmd}, {"args", args}}));
    return reader.answer(id);
  };
  (void)call("tool_shells", Json::object());  // the state is loaded
  std::this_thread::sleep_for(std::chrono::seconds(1));
  f.idle_kib = status_kib(pipe.pid(), "VmRSS:");
  // Each flood is typed as soon as its session is open, and the next session opens once its run
  // is running (an idle terminal would be evicted past the pool's soft limit); the floods start
  // once the file `go` exists, so they all run at once.
  const auto go = root / "go";
  fs::remove(go);
  std::vector<std::string> ids;
  for (int i = 0; i < sessions; ++i) {
    auto opened = json::parse(call("open_session", Json{{"folder", work.string()}}));
    check(opened && opened->contains("ok"), "open_session failed");
    ids.push_back((*opened)["ok"]["id"].get<std::string>());
    (void)call(
        "term_write",
        Json{{"id", ids.back()},
             {"data", fmt::format("until [ -e '{}' ]; do sleep 0.05; done; "
                                  "yes 'Compilando módulo de búsqueda… 73 % ok' | head -c {}; "
                                  "printf 'FIN-%s\\n' {}\r",
                                  go.string(), bytes, i)}});
    reader.wait_for_running(i);
  }
  reader.watching_runs = false;
  f.open_kib = status_kib(pipe.pid(), "VmRSS:");
  std::ofstream(go).put('\n');
  const auto flood_started = Clock::now();
  // A trivial task command every 20 ms, timed to its answer, until every flood has ended.
  std::atomic<bool> ended{false};
  std::thread marks([&] {
    reader.wait_for_marks(ids.size());
    ended = true;
  });
  std::vector<double> answers;
  while (!ended) {
    auto t0 = Clock::now();
    (void)call("run_output", Json{{"id", "00000000-0000-4000-8000-000000000000"}, {"run", 0}});
    answers.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  marks.join();
  f.flood_s = std::chrono::duration<double>(Clock::now() - flood_started).count();
  f.peak_kib = status_kib(pipe.pid(), "VmHWM:");
  std::this_thread::sleep_for(std::chrono::seconds(5));
  f.settled_kib = status_kib(pipe.pid(), "VmRSS:");
  f.p50 = percentile(answers, 0.5);
  f.p99 = percentile(answers, 0.99);
  f.event_bytes = reader.output_event_bytes;
  f.events = reader.output_events;
  f.largest = reader.largest_event_text;
  f.output_bytes = bytes * static_cast<long long>(sessions);
  f.sessions = sessions;
  pipe.close_input();
  return f;
}

// Cycles of `sessions` terminals each flooding `bytes`, then closed with their folder's activities
// cleared: the core's memory 5 s after each cycle, which should neither stay high nor add up.
std::vector<long> cycles(const fs::path& root, int sessions, long long bytes, int count) {
  auto data = root / "data-cycles";
  auto work = root / "ciclos";
  fs::create_directories(work);
  HeadlessPipe pipe(data, root);
  Reader reader(pipe, 0);
  int next = 1;
  auto call = [&](const std::string& cmd, const Json& args) {
    int id = next++;
    pipe.send(json::dump(Json{{"id", id}, {"cmd", cmd}, {"args", args}}));
    return reader.answer(id);
  };
  (void)call("tool_shells", Json::object());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::vector<long> kib{status_kib(pipe.pid(), "VmRSS:")};
  int flood = 0;
  for (int c = 0; c < count; ++c) {
    std::vector<std::string> ids;
    for (int i = 0; i < sessions; ++i, ++flood) {
      auto opened = json::parse(call("open_session", Json{{"folder", work.string()}}));
      check(opened && opened->contains("ok"), "open_session failed");
      ids.push_back((*opened)["ok"]["id"].get<std::string>());
      (void)call("term_write",
                 Json{{"id", ids.back()},
                      {"data", fmt::format("yes 'Compilando módulo de búsqueda… 73 % ok' | "
                                           "head -c {}; printf 'FIN-%s\\n' {}\r",
                                           bytes, flood)}});
      reader.wait_for_running(flood);
    }
    reader.wait_for_marks(static_cast<std::size_t>(flood));
    for (const auto& id : ids) (void)call("close_session", Json{{"id", id}});
    (void)call("clear_folder", Json{{"folder", work.string()}});
    std::this_thread::sleep_for(std::chrono::seconds(5));
    kib.push_back(status_kib(pipe.pid(), "VmRSS:"));
  }
  pipe.close_input();
  return kib;
}

struct Held {
  long threads_idle = 0, threads_held = 0, kib_idle = 0, kib_held = 0;
  std::size_t answered = 0;
};

// `count` `tool_http` calls to a loopback port that takes connections and never answers (the
// kernel completes them into the listener's backlog, nobody accepts), then the port closed: the
// core's threads and memory while they are held, and every call answered once it is gone.
Held held_calls(const fs::path& root, int count) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  check(listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
            ::listen(listener, 4096) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0,
        "no loopback listener");
  const auto url = fmt::format("http://127.0.0.1:{}/", ntohs(addr.sin_port));
  HeadlessPipe pipe(root / "data-held", root);
  Reader reader(pipe, 0);
  pipe.send(R"({"id":1,"cmd":"tool_shells","args":{}})");
  (void)reader.answer(1);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Held h;
  h.threads_idle = status_kib(pipe.pid(), "Threads:");
  h.kib_idle = status_kib(pipe.pid(), "VmRSS:");
  for (int i = 0; i < count; ++i)
    pipe.send(json::dump(
        Json{{"id", 100 + i},
             {"cmd", "tool_http"},
             {"args", {{"method", "GET"}, {"url", url}, {"headers", ""}, {"body", ""}}}}));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  h.threads_held = status_kib(pipe.pid(), "Threads:");
  h.kib_held = status_kib(pipe.pid(), "VmRSS:");
  ::close(listener);  // the connections in the backlog are reset, later ones refused
  for (int i = 0; i < count; ++i) {
    (void)reader.answer(100 + i);
    ++h.answered;
  }
  pipe.close_input();
  return h;
}

void report(const char* name, const Figures& f) {
  const auto period_ms = static_cast<double>(activities::EventHub::kFlushDelay.count());
  const auto mib = [](long kib) { return static_cast<double>(kib) / 1024; };
  std::printf("%s\n", name);
  std::printf(
      "  live-output events: %lld, %.0f MB for %.0f MB of output (%.2fx); most text of one "
      "run in one event %lld bytes (the page keeps %zu); %.2f events per run and %lld ms period "
      "over the %.1f s of the floods\n",
      f.events, static_cast<double>(f.event_bytes) / 1e6, static_cast<double>(f.output_bytes) / 1e6,
      static_cast<double>(f.event_bytes) / static_cast<double>(f.output_bytes), f.largest,
      activities::kLiveOutputBytes,
      static_cast<double>(f.events) * period_ms / (1000 * f.flood_s * f.sessions),
      static_cast<long long>(period_ms), f.flood_s);
  std::printf("  command answers during the load: p50 %.1f ms, p99 %.1f ms (goal p99 < 100 ms)\n",
              f.p50, f.p99);
  std::printf(
      "  core memory: idle %.0f MiB, the sessions open %.0f MiB, peak %.0f MiB, 5 s after %.0f "
      "MiB (%.2fx idle, goal <= 2)\n",
      mib(f.idle_kib), mib(f.open_kib), mib(f.peak_kib), mib(f.settled_kib),
      static_cast<double>(f.settled_kib) / static_cast<double>(f.idle_kib));
  std::fflush(stdout);
}

}  // namespace

int main() {
  const int sessions = sized(20, 3);
  const long long bytes = sized(50'000'000LL, 2'000'000LL);
  auto root = temp_dir();
  std::printf("%d sessions, each printing %lld MB at once, through tevask-headless\n", sessions,
              bytes / 1'000'000);
  auto fast = load(root, sessions, bytes, 0);
  report("a fast reader", fast);
  auto slow = load(root, sessions, bytes, 30);
  report("a reader of about 30 MB/s", slow);
  const int rounds = sized(7, 2);
  auto kib = cycles(root, sessions, sized(8LL << 20, 1LL << 20), rounds);
  std::printf(
      "%d cycles of %d sessions flooding %lld MiB each, closed, their activities cleared: "
      "core memory idle %.0f MiB, 5 s after each cycle",
      rounds, sessions, sized(8LL, 1LL), static_cast<double>(kib[0]) / 1024);
  for (std::size_t i = 1; i < kib.size(); ++i)
    std::printf("%s %.0f", i == 1 ? "" : ",", static_cast<double>(kib[i]) / 1024);
  std::printf(" MiB (last %.2fx idle, goal <= 2)\n",
              static_cast<double>(kib.back()) / static_cast<double>(kib[0]));
  check(kib.size() == static_cast<std::size_t>(rounds) + 1 && kib[0] > 0, "no memory reading");
  const int calls = sized(5000, 100);
  auto held = held_calls(root, calls);
  std::printf(
      "%d tool_http calls held by a silent loopback server: the core's threads %ld idle, "
      "%ld while held; memory %.0f MiB idle, %.0f MiB while held; %zu answered once the "
      "server closed\n",
      calls, held.threads_idle, held.threads_held, static_cast<double>(held.kib_idle) / 1024,
      static_cast<double>(held.kib_held) / 1024, held.answered);
  check(held.answered == static_cast<std::size_t>(calls), "a held call was never answered");
  for (const auto* f : {&fast, &slow}) {
    check(f->events > 0 && f->peak_kib > 0 && f->p50 > 0, "no output event, memory or answer");
    check(f->largest <= static_cast<long long>(activities::kLiveOutputBytes),
          "one event carried more of a run than the page keeps");
  }
  fs::remove_all(root);
  return 0;
}
