// The baseline of the terminal benchmarks: a command on a pseudo-terminal of the usual size, read
// with plain blocking reads of the reader's size and nothing done with the bytes.
#pragma once

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace tevask::bench {

struct Throughput {
  double seconds;
  long long bytes;
};

// `script` run by /bin/sh with `env` ("NAME", "value") set.
inline Throughput raw_pty_read(const std::string& script,
                               const std::vector<std::pair<std::string, std::string>>& env = {}) {
  auto t0 = std::chrono::steady_clock::now();
  winsize size{30, 120, 0, 0};
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) std::abort();
  if (pid == 0) {
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::vector<char> buf(16384);
  long long got = 0;
  while (true) {
    auto n = ::read(master, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), got};
}

}  // namespace tevask::bench
