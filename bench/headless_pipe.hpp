// The headless host as a child process spoken to over pipes, as the benchmarks that go through
// the whole core drive it: one JSON line in, answer, event and channel lines out.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

extern char** environ;

namespace tevask::bench {

inline std::filesystem::path temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tevask-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

class HeadlessPipe {
 public:
  // The host on `data` (XDG_DATA_HOME) and `home`; the caller's own data folder, home and test
  // seams are not passed on, so only `extra` ("NAME=value") can point it elsewhere.
  HeadlessPipe(const std::filesystem::path& data, const std::filesystem::path& home,
               const std::vector<std::string>& extra = {}) {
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
    env_text.insert(env_text.end(), extra.begin(), extra.end());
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
  // Closing its input is the orderly exit; its output is read to its end meanwhile, so it never
  // waits on a full pipe with what it still had to say nor writes into a closed one.
  ~HeadlessPipe() {
    close_input();
    while (read_some() > 0) pending_.clear();
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(out_);
  }
  HeadlessPipe(const HeadlessPipe&) = delete;
  HeadlessPipe& operator=(const HeadlessPipe&) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }

  // The orderly exit begins; what it still writes can be read to its end with next_line().
  void close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }

  void send(const std::string& line) {
    std::string l = line + "\n";
    if (::write(in_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) std::abort();
  }

  // Sends one call and waits for its answer line, skipping the events before it; the time from
  // the write to the answer, in milliseconds.
  double call(int id, const std::string& cmd, const std::string& args, bool* ok = nullptr) {
    auto line = fmt::format(R"({{"id":{},"cmd":"{}","args":{}}})", id, cmd, args);
    auto t0 = std::chrono::steady_clock::now();
    send(line);
    auto prefix = fmt::format(R"({{"id":{},)", id);
    while (true) {
      auto answer = read_line();
      if (!answer.starts_with(prefix)) continue;
      auto took =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (ok != nullptr) *ok = answer.starts_with(prefix + R"("ok")");
      return took;
    }
  }

  std::string read_line() {
    auto line = next_line();
    if (!line) std::abort();
    return std::move(*line);
  }

  // The next line, or none once the host has exited.
  std::optional<std::string> next_line() {
    while (true) {
      auto lf = pending_.find('\n');
      if (lf != std::string::npos) {
        std::string line = pending_.substr(0, lf);
        pending_.erase(0, lf + 1);
        return line;
      }
      if (read_some() <= 0) return std::nullopt;
    }
  }

  // Reads until `needle` has gone by, counting bytes; what follows it stays for later reads.
  long long read_until(std::string_view needle) {
    long long total = 0;
    std::size_t searched = 0;
    while (true) {
      auto at = pending_.find(needle, searched);
      if (at != std::string::npos) {
        pending_.erase(0, at + needle.size());
        return total;
      }
      searched = pending_.size() >= needle.size() ? pending_.size() - needle.size() + 1 : 0;
      // Long stretches are dropped as they are searched, so memory stays flat.
      if (searched > (1u << 20)) {
        pending_.erase(0, searched);
        searched = 0;
      }
      total += fill();
    }
  }

 private:
  long long fill() {
    auto n = read_some();
    if (n <= 0) std::abort();
    return n;
  }

  long long read_some() {
    ssize_t n;
    do n = ::read(out_, buf_.data(), buf_.size());
    while (n < 0 && errno == EINTR);
    if (n > 0) pending_.append(buf_.data(), static_cast<std::size_t>(n));
    return n;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::vector<char> buf_ = std::vector<char>(1 << 20);
  std::string pending_;
};

}  // namespace tevask::bench
