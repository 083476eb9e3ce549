// `submit_prompt` to its answer through the whole headless host, with 3,000 activities in the
// store (every submit then prunes one, publishes its snapshots and saves the settings), against
// the bare round trip of a trivial command measured in the same run. The model is never
// reached: no provider has a key, so the step the command starts fails on its own later.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "profile.hpp"

extern char** environ;

using namespace tevask;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr int kWarmup = 20;
constexpr int kRounds = 400;

fs::path temp_dir() {
  std::string pattern = (fs::temp_directory_path() / "tevask-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

class Host {
 public:
  Host(const fs::path& data, const fs::path& home) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string_view v = *e;
      if (v.starts_with("HOME=") || v.starts_with("XDG_DATA_HOME=") ||
          v.starts_with("TEVASK_TEST_"))
        continue;
      env_text.emplace_back(v);
    }
    env_text.push_back("HOME=" + home.string());
    env_text.push_back("XDG_DATA_HOME=" + data.string());
    env_text.emplace_back("TEVASK_TEST_KEYSTORE=memory");
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(TEVASK_HEADLESS_BIN), nullptr};
    if (posix_spawn(&pid_, TEVASK_HEADLESS_BIN, &actions, nullptr, argv, envp.data()) != 0)
      std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Host() {
    ::close(in_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(out_);
  }

  // Sends one call and waits for its answer line, skipping the events before it; the time from
  // the write to the answer.
  double call(int id, const std::string& cmd, const std::string& args, bool* ok = nullptr) {
    auto line = fmt::format(R"({{"id":{},"cmd":"{}","args":{}}})", id, cmd, args) + "\n";
    auto t0 = Clock::now();
    if (::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::abort();
    auto prefix = fmt::format(R"({{"id":{},)", id);
    while (true) {
      auto answer = read_line();
      if (!answer.starts_with(prefix)) continue;
      auto took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      if (ok != nullptr) *ok = answer.starts_with(prefix + R"("ok")");
      return took;
    }
  }

 private:
  std::string read_line() {
    while (true) {
      auto lf = pending_.find('\n');
      if (lf != std::string::npos) {
        std::string line = pending_.substr(0, lf);
        pending_.erase(0, lf + 1);
        return line;
      }
      auto n = ::read(out_, buf_.data(), buf_.size());
      if (n <= 0) std::abort();
      pending_.append(buf_.data(), static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::vector<char> buf_ = std::vector<char>(1 << 20);
  std::string pending_;
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[i];
}

}  // namespace

int main() {
  auto root = temp_dir();
  auto data = root / "data";
  auto home = root / "home";
  fs::create_directories(home);
  std::mt19937 rng(7);
  auto workspaces = bench::write_profile(data / "com.tevask.terminal", 10, rng, true);

  std::vector<double> submit, baseline;
  {
    Host host(data, home);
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

  double s50 = percentile(submit, 0.50), s99 = percentile(submit, 0.99);
  double b50 = percentile(baseline, 0.50), b99 = percentile(baseline, 0.99);
  std::printf(
      "submit_prompt with 3,000 activities stored: p50 %.3f ms, p99 %.3f ms (goal p99 < 5 ms)\n",
      s50, s99);
  std::printf("baseline, a trivial command's round trip:   p50 %.3f ms, p99 %.3f ms\n", b50, b99);
  std::printf("ratio: p50 %.1fx, p99 %.1fx\n", s50 / b50, s99 / b99);
  return s99 < 5.0 ? 0 : 2;
}
