/*
 * Runs a program on a pseudo-terminal and carries its bytes. Pty::open builds the pair, spawn
 * starts the child on the slave, and release_slave has to follow before the reader can meet the
 * end of the output. The Pty, its readers and its writers share one PtyShared, whose master is
 * non-blocking: when a read or write would block, wait_ready polls the master along with an
 * eventfd, and hang_up fires that eventfd to free the waiting threads. PtyChild stands apart, with
 * a pidfd and a mutex that orders signals against the reap.
 */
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
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "host/proc_tree.hpp"
#include "host/pty.hpp"
#include "host/spawn_posix.hpp"

namespace tevask::host {

// Co-owned by the Pty and its readers and writers, so the descriptors close only when the last
// owner goes, and no thread is left using a number that was reused.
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
    // The hang-up is looked at first, so it wins over pending data. Nothing reads the eventfd, so
    // it stays readable and also frees threads that come to wait later.
    if (fds[1].revents != 0) return false;
    if (fds[0].revents != 0) return true;
  }
}

// si_status holds the exit code after CLD_EXITED and the signal number otherwise; the waits ask
// for WEXITED alone, so a stopped child never gets here.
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

// One call may take several rounds, since the master accepts only what fits. A failure can come
// after part of the bytes went through, and the caller is not told how many.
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

struct PtyChild::Impl {
  pid_t pid;
  int pidfd;
  std::mutex mutex;  // held while reaping and while signalling, so the two never cross
  bool reaped = false;
};

PtyChild::PtyChild(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PtyChild::~PtyChild() {
  if (impl_->pidfd >= 0) ::close(impl_->pidfd);
}

pid_t PtyChild::pid() const {
  return impl_->pid;
}

std::optional<ExitStatus> PtyChild::wait() {
  auto& c = *impl_;
  siginfo_t info{};
  // Wait without reaping, so a kill under way still finds the child and its session intact.
  while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(c.pidfd), &info,
                  WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) {
      // A failed wait counts as reaped: the child may no longer be ours, so later kills do
      // nothing.
      std::lock_guard lock(c.mutex);
      c.reaped = true;
      return std::nullopt;
    }
  }
  // The child has already ended, so the reaping wait below returns at once. The first wait had to
  // run without the lock, or a kill would be stuck for the child's whole life.
  std::lock_guard lock(c.mutex);
  info = {};
  while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(c.pidfd), &info, WEXITED) !=
         0) {
    if (errno != EINTR) {
      c.reaped = true;
      return std::nullopt;
    }
  }
  c.reaped = true;
  return status_of(info);
}

void PtyChild::kill() {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->reaped) ::pidfd_send_signal(impl_->pidfd, SIGKILL, nullptr, 0);
}

void PtyChild::kill_tree() {
  std::lock_guard lock(impl_->mutex);
  // Unreaped, the child keeps its pid, and with it the session id, from being reused.
  if (impl_->reaped) return;
  host::kill_tree(impl_->pid, impl_->pidfd);
}

Pty::Pty(std::shared_ptr<PtyShared> shared, int slave, std::string slave_path)
    : shared_(std::move(shared)), slave_(slave), slave_path_(std::move(slave_path)) {}

// The -1 left behind keeps the moved-from Pty from closing the slave it gave away.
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
    // The flag is set before the eventfd is written: a thread that missed the flag and is going
    // into poll is still woken by the eventfd.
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
  // From here the Pty owns the slave, and an early return closes it through the destructor; before
  // this, PtyShared alone closes the master and the eventfd.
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
  // File actions run in the order they were added, so streams 0 to 2 are in place when everything
  // from 3 up is closed.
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
    // Kept aside because kill and waitpid may change errno. Without a pidfd a PtyChild could
    // neither signal nor wait for this child, so it is ended and reaped at once.
    int err = errno;
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return fail(system_error(err));
  }
  auto impl = std::make_unique<PtyChild::Impl>();
  impl->pid = pid;
  impl->pidfd = pidfd;
  return std::shared_ptr<PtyChild>(new PtyChild(std::move(impl)));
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
  // A missing foreground group can show as 0 as well as -1.
  if (group <= 0) return std::nullopt;
  return group;
}

}  // namespace tevask::host
