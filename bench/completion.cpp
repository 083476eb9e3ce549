// Completion latency with warm caches, p50 and p99 over about ten representative lines, with a
// PATH of 3,000 programs and a folder of 10,000 entries; the baseline is bash's own compgen -c
// and compgen -f on the same PATH and folder, timed inside one bash process in the same run.
// Then the background refresh of the PATH names: how long it takes, and how long requests made
// while it runs take (they must not wait for it).
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "complete/background.hpp"
#include "complete/cache.hpp"
#include "complete/engine.hpp"
#include "complete/programs.hpp"
#include "host/process.hpp"
#include "smoke.hpp"

using namespace tevask;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Builds a throwaway folder tree with programs, files and a git repository, warms the completion
// caches, then times each line and reduces the samples to percentiles. Bash's timings go through
// the same reduction, so both sides are compared by the same rule. Samples travel in microseconds
// and are divided by 1000 only when printed. The warm-up must finish before the timed rounds, and
// the refresh part comes last because it deliberately makes the name cache stale.
struct Percentiles {
  double p50 = 0, p99 = 0;
};

// Takes the samples by value, so sorting leaves the caller's order alone. It picks a measured
// sample without interpolating: with 3 samples, p50 is index 1 (1.5 cut down) and p99 is index 2
// (2.97 cut down). No samples give zeros.
Percentiles percentiles(std::vector<double> us) {
  if (us.empty()) return {};
  std::sort(us.begin(), us.end());
  auto at = [&](double q) {
    return us[std::min(us.size() - 1, static_cast<std::size_t>(q * us.size()))];
  };
  return {at(0.50), at(0.99)};
}

void executable(const fs::path& file, const std::string& body = "exit 0") {
  // The stream is a temporary that closes at the end of this statement, so the script is complete
  // before chmod adds the execute bits that a newly created file lacks.
  std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
  ::chmod(file.c_str(), 0755);
}

void sh(const fs::path& dir, const std::string& line) {
  host::ChildSpec child;
  child.program = "/bin/sh";
  child.args = {"-c", line};
  child.cwd = dir.string();
  // The git variables keep the user's and the system's configuration out of the repository and
  // supply the identity a commit needs.
  child.env = {{"GIT_CONFIG_GLOBAL", "/dev/null"}, {"GIT_CONFIG_NOSYSTEM", "1"},
               {"GIT_AUTHOR_NAME", "B"},           {"GIT_AUTHOR_EMAIL", "b@example.com"},
               {"GIT_COMMITTER_NAME", "B"},        {"GIT_COMMITTER_EMAIL", "b@example.com"}};
  (void)host::run_child(child, {.timeout = std::chrono::seconds(120)});
}

// Microseconds of each of `rounds` runs of one compgen call, timed by bash itself.
std::vector<double> compgen_times(const std::string& path, const fs::path& cwd,
                                  const std::string& call, int rounds) {
  host::ChildSpec child;
  child.program = "/bin/bash";
  // Doubled braces are fmt escapes. Bash's ${s/./} drops the decimal point, which turns seconds
  // with six decimals into whole microseconds: 1700000000.250000 becomes 1700000000250000. compgen
  // is a builtin, so no process start is counted.
  child.args = {"-c", fmt::format("for ((i = 0; i < {}; i++)); do s=$EPOCHREALTIME; {} >/dev/null; "
                                  "e=$EPOCHREALTIME; echo \"${{s/./}} ${{e/./}}\"; done",
                                  rounds, call)};
  child.cwd = cwd.string();
  child.env = {{"PATH", path}};
  auto out = host::run_child(child, {.timeout = std::chrono::seconds(600)});
  std::vector<double> times;
  // A failed child gives no samples, which become zero percentiles and miss the p50 check in main.
  if (!out) return times;
  std::string_view rest = out->out;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    auto line = std::string(rest.substr(0, nl));
    auto blank = line.find(' ');
    // Current times in microseconds are around 1.7e15, below 2^53, so a double holds them exactly
    // and the subtraction loses nothing.
    if (blank != line.npos)
      times.push_back(std::stod(line.substr(blank + 1)) - std::stod(line.substr(0, blank)));
    // Needed for a last line without a newline: npos + 1 wraps to 0, so remove_prefix would remove
    // nothing and the loop would never end.
    if (nl == rest.npos) break;
    rest.remove_prefix(nl + 1);
  }
  return times;
}

}  // namespace

int main() {
  auto root = fs::temp_directory_path() / fmt::format("tevask-bench-complete-{}", ::getpid());
  auto bin = root / "bin", work = root / "work";
  fs::create_directories(bin);
  fs::create_directories(work / "src");
  // 3,000 programs, some of them beginning with g as real ones do.
  for (int i = 0; i < bench::sized(3000, 300); ++i)
    executable(bin / (i % 10 == 0 ? fmt::format("g{}tool", i) : fmt::format("prog{:04}", i)));
  // The search path set below is this folder alone, so the real git has to be linked into it.
  fs::create_symlink("/usr/bin/git", bin / "git");
  // This docker prints three service names for any compose call and fails for anything else.
  executable(bin / "docker", "[ \"$1\" = compose ] && printf 'web\\ndb\\ncache\\n'");
  for (int i = 0; i < bench::sized(10000, 500); ++i)
    std::ofstream(work / "src" / fmt::format("file{:05}.c", i)) << "";
  // Three of the four names start with "pro", so "cd pro" has several candidates and one folder to
  // leave out.
  for (auto dir : {"projects", "prototype", "prose", "public"}) fs::create_directories(work / dir);
  std::ofstream(work / "package.json")
      << R"({"scripts": {"build": "vite build", "test": "vitest", "lint": "eslint ."}})";
  // The empty commit comes first because git cannot create a branch from a repository without
  // commits; main is then there for "git checkout ma" to match.
  sh(work, "git init -q -b main . && git commit -q --allow-empty -m uno && git branch develop");
  auto path = bin.string();
  complete::set_search_path_for_tests(path);

  complete::CompletionContext context;
  context.session_folder = work.string();
  context.working_folder = work.string();
  ::setenv("PATHLIKE_BENCH", "1", 1);

  const std::vector<std::string> lines{
      "g",        "git sta",  "git log --",           "ls src/", "cd pro",
      "npm run ", "echo $PA", "docker compose logs ", "tar -x",  "git checkout ma"};
  // Warm: the name caches, every help text and the Docker names are read once.
  (void)complete::program_names();
  complete::wait_for_background();
  // Each pass asks for every line and waits for the background work it started. It stops at the
  // first pass with nothing pending, or after 50.
  for (int round = 0; round < 50; ++round) {
    bool pending = false;
    // The |= does not short-circuit, so lines after a pending one are still asked and start their
    // own reads in the same pass.
    for (const auto& line : lines) pending |= complete::complete_text(context, line).pending;
    complete::wait_for_background();
    if (!pending) break;
  }

  const int kRounds = bench::sized(300, 3);
  std::printf(
      "completion latency, warm caches, %d rounds (PATH of 3,000 programs, src/ of 10,000 files)\n",
      kRounds);
  std::printf("  %-24s %10s %10s %7s\n", "line", "p50 (ms)", "p99 (ms)", "items");
  std::vector<std::vector<double>> times(lines.size());
  std::vector<std::size_t> counts(lines.size());
  // Going through all the lines within each round spreads any slow spell of the machine over them
  // instead of charging it to one line.
  for (int round = 0; round < kRounds; ++round)
    for (std::size_t i = 0; i < lines.size(); ++i) {
      auto start = Clock::now();
      auto result = complete::complete_text(context, lines[i]);
      times[i].push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      counts[i] = result.items.size();
    }
  std::vector<Percentiles> ours;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ours.push_back(percentiles(times[i]));
    std::printf("  %-24s %10.3f %10.3f %7zu\n", ("\"" + lines[i] + "\"").c_str(),
                ours.back().p50 / 1000, ours.back().p99 / 1000, counts[i]);
  }

  // Indices 0 and 3 are "g" and "ls src/"; the ratios below use them too, so reordering the lines
  // means changing both places.
  bench::check(counts[0] > 0 && counts[3] > 0,
               "completion offered nothing for \"g\" or \"ls src/\"");
  auto bash_c = percentiles(compgen_times(path, work, "compgen -c g", kRounds));
  auto bash_f = percentiles(compgen_times(path, work, "compgen -f src/", kRounds));
  bench::check(bash_c.p50 > 0 && bash_f.p50 > 0, "bash timed nothing");
  std::printf("\nbaseline, one bash process\n");
  std::printf("  %-24s %10.3f %10.3f\n", "compgen -c g", bash_c.p50 / 1000, bash_c.p99 / 1000);
  std::printf("  %-24s %10.3f %10.3f\n", "compgen -f src/", bash_f.p50 / 1000, bash_f.p99 / 1000);
  std::printf("  ratio \"g\"       p50 %.2fx  p99 %.2fx\n", ours[0].p50 / bash_c.p50,
              ours[0].p99 / bash_c.p99);
  std::printf("  ratio \"ls src/\" p50 %.2fx  p99 %.2fx\n", ours[3].p50 / bash_f.p50,
              ours[3].p99 / bash_f.p99);

  // The refresh of the PATH names, and requests made while it runs.
  auto refresh_start = Clock::now();
  auto names = complete::list_path_executables();
  double refresh_ms =
      std::chrono::duration<double, std::milli>(Clock::now() - refresh_start).count();
  {
    auto& cache = complete::program_names_cache();
    std::lock_guard lock(cache.mutex);
    cache.filled_at = Clock::now() - std::chrono::minutes(2);  // stale: the next ask refreshes
  }
  std::vector<double> during;
  (void)complete::program_names();
  // The number of requests depends on how long the refresh lasts. It can be zero if the refresh
  // ends first, hence the empty test before printing.
  while (complete::program_names_cache().refreshing) {
    auto start = Clock::now();
    (void)complete::complete_text(context, "g");
    during.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  // Background work must be over before the folder it may be reading is removed.
  complete::wait_for_background();
  std::printf("\nPATH names refresh: %zu names in %.1f ms\n", names.size(), refresh_ms);
  if (!during.empty()) {
    auto p = percentiles(during);
    std::printf("  %zu requests during a refresh: p50 %.3f ms, p99 %.3f ms, longest %.3f ms\n",
                during.size(), p.p50 / 1000, p.p99 / 1000,
                *std::max_element(during.begin(), during.end()) / 1000);
  }
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing, so cleanup cannot end the
  // benchmark with an exception.
  fs::remove_all(root, ec);
  return 0;
}
