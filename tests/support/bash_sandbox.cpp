#include "support/bash_sandbox.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

namespace tevask::test {
namespace {

// Runs inside the sandbox: one line at a time, each in fresh copies of the scratch and home
// folders, under strace, killed at the limit by timeout (whose --verbose note marks it). The
// timeout runs under strace, so the trace goes on while the line's processes end: strace prints
// a call when it returns (-z), and a strace stopped at the limit would leave out a fork still
// returning whose child's calls were in, a process of no parent. The outer timeout only stops
// a strace still waiting for a process that left the line's group. The line's bash closes the
// trace's descriptor before it starts, so nothing it runs can write there.
constexpr std::string_view kDriver = R"sh(set -u
root=$1 work=$1/$2 limit=$3
calls=execve,execveat,clone,clone3,fork,vfork,open,openat,openat2,creat,unlink,unlinkat,rmdir
calls=$calls,rename,renameat,renameat2,truncate,ftruncate,chmod,fchmod,fchmodat,symlink,symlinkat
calls=$calls,link,linkat,chdir,fchdir
exec 77>&1 >/dev/null 2>&1
while IFS= read -r -d '' n && IFS= read -r -d '' line; do
  rm -rf -- /tmp/* /tmp/.[!.]* /tmp/..?* /dev/shm/* "$root"/* "$root"/.[!.]* "$root"/..?*
  if ! { cp -a /run/tevask/tree/* "$root/" && cd -- "$work"; }; then
    printf '@@tevask-broken %s\n' "$n" >&77
    exit 3
  fi
  printf '@@tevask-begin %s\n' "$n" >&77
  timeout --verbose -k 2 "$((limit + 10))" strace -f -qq -z --seccomp-bpf -y -xx -s 4096 \
    -e signal=none -e trace="$calls" -o /dev/fd/77 -- \
    timeout --verbose -k 2 "$limit" bash --norc --noprofile -c \
    'exec </dev/null >/dev/null 2>&1 77>&-; exec -a tevask-line bash --norc --noprofile -c "$1"' \
    tevask "$line" 2>&77
  printf '\n@@tevask-end %s %d\n' "$n" "$?" >&77
done </run/tevask/lines
)sh";

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> sandbox_argv(const SandboxSetup& setup,
                                      const std::filesystem::path& driver,
                                      const std::filesystem::path& lines) {
  std::vector<std::string> a = {"bwrap", "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc"};
  auto add = [&](std::initializer_list<std::string> words) { a.insert(a.end(), words); };
  // Host sockets under /run (the system bus, container daemons) stay out of reach.
  add({"--tmpfs", "/tmp", "--tmpfs", setup.private_root.string(), "--tmpfs", "/run"});
  add({"--ro-bind", (setup.private_root / setup.work).string(), "/run/tevask/tree/" + setup.work});
  add({"--ro-bind", (setup.private_root / setup.home).string(), "/run/tevask/tree/" + setup.home});
  add({"--ro-bind", driver.string(), "/run/tevask/driver"});
  add({"--ro-bind", lines.string(), "/run/tevask/lines"});
  add({"--remount-ro", "/run"});
  // A user namespace where one can be made lets root without the mount capability (as in some
  // containers) build the sandbox too; where none can, root's own capabilities do.
  add({"--unshare-user-try", "--unshare-net", "--unshare-pid", "--unshare-ipc", "--unshare-uts",
       "--unshare-cgroup-try", "--die-with-parent", "--new-session"});
  // Run by root, bwrap keeps every capability unless told otherwise.
  if (::geteuid() == 0) add({"--cap-drop", "ALL"});
  add({"--clearenv",
       "--setenv",
       "PATH",
       "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
       "--setenv",
       "HOME",
       (setup.private_root / setup.home).string(),
       "--setenv",
       "LANG",
       "C.UTF-8",
       "--setenv",
       "USER",
       "tevask",
       "--setenv",
       "LOGNAME",
       "tevask",
       "--setenv",
       "SHELL",
       "/bin/bash",
       "--setenv",
       "TERM",
       "dumb"});
  // Without a network, package managers would only wait between retries that cannot succeed.
  add({"--setenv", "npm_config_fetch_retries", "0", "--setenv", "npm_config_update_notifier",
       "false", "--setenv", "PIP_RETRIES", "0", "--setenv", "CARGO_NET_RETRY", "0"});
  add({"--chdir", "/", "bash", "--norc", "--noprofile", "/run/tevask/driver",
       setup.private_root.string(), setup.work, std::to_string(setup.limit_seconds)});
  return a;
}

struct Started {
  pid_t pid = -1;
  int out = -1;
};

std::expected<Started, std::string> spawn(const std::vector<std::string>& argv,
                                          const std::filesystem::path& err) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (const auto& s : argv) args.push_back(const_cast<char*>(s.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return std::unexpected("the sandbox (bwrap) did not start: " + std::string(std::strerror(rc)));
  }
  return Started{pid, fds[0]};
}

// A string as strace -xx writes it.
std::string hex(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    constexpr std::string_view digits = "0123456789abcdef";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Splits a sandbox's output into the runs it framed.
void read_frames(std::string_view out, std::vector<SandboxRun>& runs, std::size_t first) {
  constexpr std::string_view begin = "@@tevask-begin ";
  constexpr std::string_view end = "\n@@tevask-end ";
  std::size_t pos = 0;
  while ((pos = out.find(begin, pos)) != std::string_view::npos) {
    auto nl = out.find('\n', pos);
    if (nl == std::string_view::npos) break;
    std::size_t index = 0;
    std::from_chars(out.data() + pos + begin.size(), out.data() + nl, index);
    auto stop = out.find(end, nl);
    if (index < first || index - first >= runs.size()) break;
    auto& run = runs[index - first];
    run.trace = std::string(
        out.substr(nl + 1, (stop == std::string_view::npos ? out.size() : stop) - nl - 1));
    run.started = run.trace.find(hex(kLineShell)) != std::string::npos;
    run.reached_limit = run.trace.find("timeout: sending signal") != std::string::npos;
    if (stop == std::string_view::npos) break;
    auto status_at = out.find(' ', stop + end.size());
    auto status_end = out.find('\n', stop + end.size());
    if (status_at != std::string_view::npos && status_end != std::string_view::npos) {
      std::from_chars(out.data() + status_at + 1, out.data() + status_end, run.status);
    }
    pos = stop + 1;
  }
}

}  // namespace

std::expected<std::vector<SandboxRun>, std::string> run_in_sandbox(
    const SandboxSetup& setup, const std::vector<std::string>& lines) {
  auto driver = setup.private_root / "driver.sh";  // hidden in the sandbox, bound apart
  std::ofstream(driver, std::ios::binary) << kDriver;
  std::vector<SandboxRun> runs(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) runs[i].line = lines[i];

  // Few lines still spread over every sandbox.
  const auto sandboxes = static_cast<std::size_t>(std::max(1, setup.sandboxes));
  const std::size_t batch =
      std::clamp<std::size_t>((lines.size() + sandboxes - 1) / sandboxes, 1,
                              std::max<std::size_t>(1, setup.lines_per_sandbox));
  const std::size_t batches = (lines.size() + batch - 1) / batch;
  std::atomic<std::size_t> next{0};
  std::mutex failure_lock;
  std::string failure;

  auto work = [&] {
    for (;;) {
      auto b = next.fetch_add(1);
      if (b >= batches) return;
      {
        std::lock_guard lock(failure_lock);
        if (!failure.empty()) return;
      }
      auto first = b * batch;
      auto last = std::min(lines.size(), first + batch);
      auto list = setup.private_root / ("lines-" + std::to_string(b));
      auto err = setup.private_root / ("stderr-" + std::to_string(b));
      {
        std::ofstream out(list, std::ios::binary);
        for (auto i = first; i < last; ++i) out << i << '\0' << lines[i] << '\0';
      }
      auto started = spawn(sandbox_argv(setup, driver, list), err);
      std::string out;
      if (started) {
        char buf[1 << 16];
        for (;;) {
          auto n = ::read(started->out, buf, sizeof buf);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          out.append(buf, static_cast<std::size_t>(n));
        }
        ::close(started->out);
        int status = 0;
        while (::waitpid(started->pid, &status, 0) < 0 && errno == EINTR) {
        }
        std::vector<SandboxRun> part(runs.begin() + static_cast<std::ptrdiff_t>(first),
                                     runs.begin() + static_cast<std::ptrdiff_t>(last));
        read_frames(out, part, first);
        bool all = true;
        for (std::size_t i = 0; i < part.size(); ++i) {
          all = all && part[i].started;
          runs[first + i] = std::move(part[i]);
        }
        if (!all || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
          std::lock_guard lock(failure_lock);
          if (failure.empty()) {
            failure = "the sandbox did not run every line under strace (wait status " +
                      std::to_string(status) + "): " + read_file(err) + out.substr(0, 2000);
          }
        }
      } else {
        std::lock_guard lock(failure_lock);
        if (failure.empty()) failure = started.error();
      }
      std::filesystem::remove(list);
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < sandboxes; ++i) threads.emplace_back(work);
  for (auto& t : threads) t.join();
  if (!failure.empty()) return std::unexpected(failure);
  return runs;
}

}  // namespace tevask::test
