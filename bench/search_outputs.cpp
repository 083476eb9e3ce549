// `search_outputs` through the headless host over 250 MiB of run logs (2,990 activities, two
// logged runs each), against `rg -i -F` over the same files in the same run (its start
// included); then the same search while four terminals flood their attached views. The query
// matches a few lines only, so every log is read. Goals: at most 1.5× ripgrep idle, and at most
// 2× its own idle time during the floods.
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "activities/history.hpp"
#include "base/json.hpp"
#include "fixtures.hpp"
#include "headless_pipe.hpp"
#include "smoke.hpp"
#include "stats.hpp"

using namespace tevask;
using namespace tevask::bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kQuery = "Conexion Rechazada por el servidor";

struct Profile {
  std::size_t activities;
  std::size_t log_bytes;
  std::size_t hits;  // about this many lines hold the query, one per log, fewer than 100
};

// History and logs of `p` in the data folder `dir`; gives the number of planted lines.
std::size_t write_logs(const fs::path& dir, const Profile& p) {
  fs::create_directories(dir / "outputs");
  std::mt19937 rng(11);
  std::vector<Activity> list;
  std::size_t logs = 0, planted = 0;
  const std::size_t every = 2 * p.activities / p.hits;
  for (std::size_t i = 0; i < p.activities; ++i) {
    Activity a;
    a.id = uuid_v4().value();
    a.folder = "/home/ana/proyectos/p";
    a.title = "npm test";
    a.status = ActivityStatus::Succeeded;
    a.created_at = 1700000000000 + i * 1000;
    for (std::uint64_t r = 0; r < 2; ++r) {
      TermRun run;
      run.command = "npm test";
      run.output = output_of(rng, 512);
      run.exit_code = 0;
      run.started_at = a.created_at + r;
      run.log = fmt::format("{}-{}.log", a.id, run.started_at);
      std::string text = output_of(rng, p.log_bytes);
      // Spread over the logs, in the middle of each: the search cannot stop early.
      if (logs++ % every == 0) {
        ++planted;
        auto mid = text.find('\n', text.size() / 2);
        text.insert(mid + 1, "error: conexión rechazada: Conexion RECHAZADA por el servidor\n");
      }
      std::ofstream(dir / "outputs" / *run.log, std::ios::binary) << text;
      a.runs.push_back(std::move(run));
    }
    list.push_back(std::move(a));
  }
  std::string text;
  json::TextWriter w(text);
  write_activities_json(w, list);
  std::ofstream(dir / "history.json", std::ios::binary) << text;
  return planted;
}

// The headless host with a thread reading its output: answers are handed to the caller, the
// rest (the floods' channel data) is dropped as it comes.
class Host {
 public:
  Host(const fs::path& data, const fs::path& home) : pipe_(data, home) {
    reader_ = std::thread([this] {
      while (auto line = pipe_.next_line()) {
        if (!line->starts_with(R"({"id":)")) continue;
        std::lock_guard lock(mutex_);
        answers_[std::stoi(line->substr(6))] = std::move(*line);
        arrived_.notify_all();
      }
    });
  }
  // The orderly exit stops the floods' shells; their output is read to its end meanwhile.
  ~Host() {
    pipe_.close_input();
    reader_.join();
  }

  // Sends a call and waits for its answer; gives the answer line and the milliseconds it took.
  std::pair<std::string, double> call(const std::string& cmd, const std::string& args) {
    int id = next_++;
    auto t0 = Clock::now();
    pipe_.send(fmt::format(R"({{"id":{},"cmd":"{}","args":{}}})", id, cmd, args));
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return answers_.contains(id); });
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    return {std::move(answers_[id]), ms};
  }

 private:
  HeadlessPipe pipe_;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::map<int, std::string> answers_;
  int next_ = 1;
};

std::size_t matches_in(const std::string& answer) {
  auto parsed = json::parse(answer);
  if (!parsed || !parsed->contains("ok") || !(*parsed)["ok"].is_array()) return 0;
  return (*parsed)["ok"].size();
}

double search_ms(Host& host, std::size_t expected) {
  auto [answer, ms] = host.call("search_outputs", json::dump(Json{{"query", kQuery}}));
  check(matches_in(answer) == expected, "search_outputs did not find every planted line");
  return ms;
}

double rg_ms(const fs::path& folder) {
  auto t0 = Clock::now();
  std::string command = fmt::format("rg -i -F '{}' '{}' > /dev/null", kQuery, folder.string());
  int status = std::system(command.c_str());
  check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "rg did not find the planted lines");
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median_of(int rounds, const std::function<double()>& once) {
  std::vector<double> v;
  for (int i = 0; i < rounds; ++i) v.push_back(once());
  return percentile(v, 0.5);
}

}  // namespace

int main() {
  // Room is left in the store for the floods' own short commands.
  const Profile profile = sized(Profile{2990, 44'000, 60}, Profile{100, 20'000, 10});
  const int rounds = sized(5, 1);
  const int floods = sized(4, 1);
  auto root = temp_dir();
  auto data = root / "data";
  auto dir = data / "com.tevask.terminal";
  auto work = root / "proyecto";
  fs::create_directories(work);
  const std::size_t hits = write_logs(dir, profile);
  std::uintmax_t bytes = 0;
  for (const auto& e : fs::directory_iterator(dir / "outputs")) bytes += e.file_size();

  auto owned = std::make_unique<Host>(data, root);
  Host& host = *owned;
  (void)host.call("tool_shells", "{}");  // the history is loaded
  (void)search_ms(host, hits);           // warms the page cache for both
  const double ours = median_of(rounds, [&] { return search_ms(host, hits); });
  const double rg = median_of(rounds, [&] { return rg_ms(dir / "outputs"); });

  // Floods into attached views: their output crosses the core and the host's output.
  for (int i = 0; i < floods; ++i) {
    auto [opened, ms] = host.call("open_session", json::dump(Json{{"folder", work.string()}}));
    auto session = json::parse(opened);
    check(session && session->contains("ok"), "open_session failed");
    std::string id = (*session)["ok"]["id"].get<std::string>();
    (void)host.call(
        "term_open",
        json::dump(
            Json{{"id", id}, {"cols", 120}, {"rows", 30}, {"onEvent", {{"$channel", i + 1}}}}));
    // In the background of its shell: a command at the prompt would be a run with a log of its
    // own, and the floods would change what is searched.
    (void)host.call("term_write",
                    json::dump(Json{{"id", id},
                                    {"data",
                                     "(yes 'Compilando módulo de búsqueda… 73 % ok' | "
                                     "head -c 100000000000 &)\r"}}));
  }
  // Let the floods get going before measuring.
  std::this_thread::sleep_for(std::chrono::seconds(sized(2, 1)));
  const double flooded = median_of(rounds, [&] { return search_ms(host, hits); });

  std::printf(
      "search_outputs over %.0f MiB of run logs (%zu activities, 2 logs each), median of %d\n",
      static_cast<double>(bytes) / (1 << 20), profile.activities, rounds);
  std::printf("  rg -i -F, process start included:   %8.1f ms\n", rg);
  std::printf("  search_outputs, idle:                %8.1f ms  (%.2fx rg, goal <= 1.5)\n", ours,
              ours / rg);
  std::printf("  search_outputs, %d terminals flood:   %8.1f ms  (%.2fx idle, goal <= 2)\n", floods,
              flooded, flooded / ours);
  check(ours > 0 && rg > 0 && flooded > 0, "a time came out as zero");
  owned.reset();
  fs::remove_all(root);
  return 0;
}
