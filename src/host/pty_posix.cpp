#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fmt/format.h>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "host/pty.hpp"
#include "host/spawn_posix.hpp"

namespace tevask::host {

struct PtyShared {
  int master = -1;
  int hangup = -1;  // an eventfd that becomes readable when the master is given up
  std::atomic<bool> hung_up{false};

  ~PtyShared() {
    if (master >= 0) ::close(master);
    if (hangup >= 0) ::close(hangup);
  }
};

namespace {

std::string system_error(int err) {
  return std::strerror(err);
}

// Waits until `fd` is ready for `events`; false once the master was hung up.
bool wait_ready(const PtyShared& shared, short events) {
  while (true) {
    pollfd fds[2] = {{shared.master, events, 0}, {shared.hangup, POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (fds[1].revents != 0) return false;
    if (fds[0].revents != 0) return true;
  }
}

// The fields of /proc/<pid>/stat this module needs.
struct ProcStat {
  pid_t ppid = 0;
  pid_t session = 0;
  unsigned long long start = 0;  // start time in clock ticks since boot
};

std::optional<ProcStat> read_stat(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buf[1024];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  std::string_view text(buf, static_cast<std::size_t>(n));
  // The command name in parentheses may itself hold spaces and parentheses.
  auto close = text.rfind(')');
  if (close == text.npos) return std::nullopt;
  text.remove_prefix(close + 1);
  // Fields after the name: state(3) ppid(4) pgrp(5) session(6) ... starttime(22).
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  while (pos < text.size() && fields.size() < 20) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    auto end = text.find(' ', pos);
    if (end == text.npos) end = text.size();
    if (end > pos) fields.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  if (fields.size() < 20) return std::nullopt;
  ProcStat st;
  auto num = [](std::string_view f, auto& out) {
    return std::from_chars(f.data(), f.data() + f.size(), out).ec == std::errc();
  };
  int ppid = 0, session = 0;
  if (!num(fields[1], ppid) || !num(fields[3], session) || !num(fields[19], st.start))
    return std::nullopt;
  st.ppid = ppid;
  st.session = session;
  return st;
}

std::map<pid_t, ProcStat> scan_processes() {
  std::map<pid_t, ProcStat> out;
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return out;
  while (dirent* entry = ::readdir(dir)) {
    int pid = 0;
    std::string_view name(entry->d_name);
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc() || end != name.data() + name.size() || pid <= 0) continue;
    if (auto st = read_stat(pid)) out.emplace(pid, *st);
  }
  ::closedir(dir);
  return out;
}

// Signals `pid` only if it is still the process seen in the scan: the pidfd pins whatever
// process has that number now, and the start time tells whether it is the same one.
void kill_if_same(pid_t pid, unsigned long long start) {
  int fd = ::pidfd_open(pid, 0);
  if (fd < 0) return;
  auto now = read_stat(pid);
  if (now && now->start == start) ::pidfd_send_signal(fd, SIGKILL, nullptr, 0);
  ::close(fd);
}

ExitStatus status_of(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return NormalExit{info.si_status};
  return SignalExit{info.si_status};
}

}  // namespace

Result<std::size_t> PtyReader::read(std::span<char> buffer) {
  while (true) {
    if (shared_->hung_up.load()) return 0;
    ssize_t n = ::read(shared_->master, buffer.data(), buffer.size());
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    // EIO: no process holds the slave any more.
    if (errno == EIO) return 0;
    if (errno != EAGAIN) return fail(system_error(errno));
    if (!wait_ready(*shared_, POLLIN)) return 0;
  }
}

Result<void> PtyWriter::write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (shared_->hung_up.load()) return fail(system_error(EIO));
    ssize_t n = ::write(shared_->master, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return fail(system_error(errno));
    if (!wait_ready(*shared_, POLLOUT)) return fail(system_error(EIO));
  }
  return {};
}

PtyChild::~PtyChild() {
  if (pidfd_ >= 0) ::close(pidfd_);
}

std::optional<ExitStatus> PtyChild::wait() {
  siginfo_t info{};
  // Wait without reaping, so a kill under way still finds the child and its session intact.
  while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info,
                  WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) {
      std::lock_guard lock(mutex_);
      reaped_ = true;
      return std::nullopt;
    }
  }
  std::lock_guard lock(mutex_);
  info = {};
  while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info, WEXITED) != 0) {
    if (errno != EINTR) {
      reaped_ = true;
      return std::nullopt;
    }
  }
  reaped_ = true;
  return status_of(info);
}

void PtyChild::kill() {
  std::lock_guard lock(mutex_);
  if (!reaped_) ::pidfd_send_signal(pidfd_, SIGKILL, nullptr, 0);
}

void PtyChild::kill_tree() {
  std::lock_guard lock(mutex_);
  // Unreaped, the child keeps its pid, and with it the session id, from being reused: every
  // process found under that session id or below the child really is ours to stop.
  if (reaped_) return;
  std::set<std::pair<pid_t, unsigned long long>> killed;
  pid_t self = ::getpid();
  // Processes forked while we scan show up in the next round; a few rounds settle it.
  for (int round = 0; round < 8; ++round) {
    auto procs = scan_processes();
    std::set<pid_t> tree{pid_};
    for (const auto& [pid, st] : procs)
      if (st.session == pid_) tree.insert(pid);
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& [pid, st] : procs)
        if (!tree.contains(pid) && tree.contains(st.ppid)) grew = tree.insert(pid).second || grew;
    }
    ::pidfd_send_signal(pidfd_, SIGKILL, nullptr, 0);
    bool any = false;
    for (pid_t pid : tree) {
      if (pid == pid_ || pid == self) continue;
      auto it = procs.find(pid);
      if (it == procs.end()) continue;
      if (!killed.emplace(pid, it->second.start).second) continue;
      kill_if_same(pid, it->second.start);
      any = true;
    }
    if (!any) break;
  }
}

Pty::Pty(std::shared_ptr<PtyShared> shared, int slave, std::string slave_path)
    : shared_(std::move(shared)), slave_(slave), slave_path_(std::move(slave_path)) {}

Pty::Pty(Pty&& o) noexcept
    : shared_(std::move(o.shared_)),
      slave_(std::exchange(o.slave_, -1)),
      slave_path_(std::move(o.slave_path_)) {}

Pty& Pty::operator=(Pty&& o) noexcept {
  if (this != &o) {
    hang_up();
    shared_ = std::move(o.shared_);
    slave_ = std::exchange(o.slave_, -1);
    slave_path_ = std::move(o.slave_path_);
  }
  return *this;
}

Pty::~Pty() {
  hang_up();
}

void Pty::hang_up() {
  release_slave();
  if (shared_ && shared_->hangup >= 0) {
    shared_->hung_up = true;
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(shared_->hangup, &one, sizeof one);
  }
  shared_.reset();
}

Result<Pty> Pty::open(PtySize size) {
  auto shared = std::make_shared<PtyShared>();
  shared->master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (shared->master < 0) return fail(system_error(errno));
  if (::grantpt(shared->master) != 0 || ::unlockpt(shared->master) != 0)
    return fail(system_error(errno));
  char name[128];
  if (int rc = ::ptsname_r(shared->master, name, sizeof name); rc != 0)
    return fail(system_error(rc));
  shared->hangup = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (shared->hangup < 0) return fail(system_error(errno));
  int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return fail(system_error(errno));
  Pty pty(shared, slave, name);

  termios tio{};
  if (::tcgetattr(slave, &tio) != 0) return fail(system_error(errno));
  tio.c_iflag |= IUTF8;
  if (::tcsetattr(slave, TCSANOW, &tio) != 0) return fail(system_error(errno));
  if (auto r = pty.resize(size); !r) return fail(r.error());

  int flags = ::fcntl(shared->master, F_GETFL);
  if (flags < 0 || ::fcntl(shared->master, F_SETFL, flags | O_NONBLOCK) != 0)
    return fail(system_error(errno));
  return pty;
}

Result<std::shared_ptr<PtyChild>> Pty::spawn(const PtyCommand& command) {
  if (slave_ < 0) return fail(system_error(EBADF));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Opened after setsid and without O_NOCTTY, the slave becomes the controlling terminal.
  posix_spawn_file_actions_addopen(&actions, 0, slave_path_.c_str(), O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&actions, 0, 1);
  posix_spawn_file_actions_adddup2(&actions, 0, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawn_file_actions_addchdir_np(&actions, command.cwd.c_str());

  posix_spawnattr_t attr;
  init_spawn_attr(attr, POSIX_SPAWN_SETSID);
  SpawnArgs args(command.program, command.args, command.env);

  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, command.program.c_str(), &actions, &attr, args.argv(), args.envp());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(system_error(rc));

  // Nothing else reaps our children, so the pid is still this child's.
  int pidfd = ::pidfd_open(pid, 0);
  if (pidfd < 0) {
    int err = errno;
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return fail(system_error(err));
  }
  return std::make_shared<PtyChild>(pid, pidfd);
}

void Pty::release_slave() {
  if (slave_ >= 0) ::close(slave_);
  slave_ = -1;
}

PtyReader Pty::reader() const {
  return PtyReader(shared_);
}
PtyWriter Pty::writer() const {
  return PtyWriter(shared_);
}

Result<void> Pty::resize(PtySize size) {
  winsize ws{};
  ws.ws_col = size.cols;
  ws.ws_row = size.rows;
  if (::ioctl(shared_->master, TIOCSWINSZ, &ws) != 0) return fail(system_error(errno));
  return {};
}

std::optional<pid_t> Pty::foreground_group() const {
  pid_t group = ::tcgetpgrp(shared_->master);
  if (group <= 0) return std::nullopt;
  return group;
}

}  // namespace tevask::host
