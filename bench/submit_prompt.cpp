// `submit_prompt` to its answer through the whole headless host, with 3,000 activities in the
// store (every submit then prunes one, publishes its snapshots and saves the settings), against
// the bare round trip of a trivial command measured in the same run. The model is never
// reached: no provider has a key, so the step the command starts fails on its own later.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "headless_pipe.hpp"
#include "profile.hpp"
#include "stats.hpp"

using namespace tevask;
namespace fs = std::filesystem;

namespace {

const int kWarmup = bench::sized(20, 2);
const int kRounds = bench::sized(400, 5);

}  // namespace

int main() {
  auto root = bench::temp_dir();
  auto data = root / "data";
  auto home = root / "home";
  fs::create_directories(home);
  std::mt19937 rng(7);
  auto workspaces = bench::write_profile(data / "com.tevask.terminal", 10, rng, true);

  std::vector<double> submit, baseline;
  {
    bench::HeadlessPipe host(data, home, {"TEVASK_TEST_KEYSTORE=memory"});
    int id = 0;
    // The first call waits for the start-up to finish loading the history.
    host.call(++id, "get_app_state", "{}");
    auto submit_args = [&](int n) {
      return fmt::format(
          R"({{"folder":"{}","prompt":"ordena las fotos por fecha {}","provider":"gemini",)"
          R"("model":"gemini-2.5-flash","attach":null,"terminal":null}})",
          workspaces[static_cast<std::size_t>(n) % workspaces.size()], n);
    };
    for (int i = 0; i < kWarmup + kRounds; ++i) {
      bool ok = false;
      double s = host.call(++id, "submit_prompt", submit_args(i), &ok);
      if (!ok) {
        std::fprintf(stderr, "submit_prompt was refused\n");
        return 1;
      }
      double b = host.call(++id, "tool_shells", "{}");
      if (i >= kWarmup) {
        submit.push_back(s);
        baseline.push_back(b);
      }
    }
  }
  fs::remove_all(root);

  using bench::percentile;
  double s50 = percentile(submit, 0.50), s99 = percentile(submit, 0.99);
  double b50 = percentile(baseline, 0.50), b99 = percentile(baseline, 0.99);
  std::printf(
      "submit_prompt with 3,000 activities stored: p50 %.3f ms, p99 %.3f ms (goal p99 < 5 ms)\n",
      s50, s99);
  std::printf("baseline, a trivial command's round trip:   p50 %.3f ms, p99 %.3f ms\n", b50, b99);
  std::printf("ratio: p50 %.1fx, p99 %.1fx\n", s50 / b50, s99 / b99);
  bench::check(s50 > 0 && b50 > 0, "no round trip was timed");
  return s99 < 5.0 || bench::smoke() ? 0 : 2;
}
