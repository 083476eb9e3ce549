#include "host/child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "host/env.hpp"
#include "host/os_error.hpp"
#include "host/spawn_posix.hpp"

namespace tevask::host {

struct Child::Impl {
  pid_t pid = 0;
  Fd in, out, err;
  Fd exit_watch;  // a pidfd: readable once the child has ended
  std::chrono::steady_clock::time_point deadline;
  std::optional<ExitStatus> status;

  // Guards `reaped` and `timed_out`. The watchdog signals the group only while `reaped` is
  // false, and `wait` sets it before the zombie is collected, so the group id the watchdog
  // signals can never belong to another process.
  std::mutex mutex;
  std::condition_variable changed;
  bool reaped = false;
  bool timed_out = false;
  std::thread watchdog;

  void watch() {
    std::unique_lock lock(mutex);
    if (!changed.wait_until(lock, deadline, [&] { return reaped; })) {
      ::kill(-pid, SIGKILL);
      timed_out = true;
    }
  }

  ExitStatus wait() {
    if (status) return *status;
    in.reset();
    siginfo_t info{};
    // WNOWAIT leaves the child a zombie, so its pid stays ours until `reaped` is set below.
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    {
      std::lock_guard lock(mutex);
      reaped = true;
    }
    changed.notify_all();
    if (watchdog.joinable()) watchdog.join();
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    status = WIFSIGNALED(raw) ? ExitStatus{SignalExit{WTERMSIG(raw)}}
                              : ExitStatus{NormalExit{WEXITSTATUS(raw)}};
    return *status;
  }

  void kill() {
    std::lock_guard lock(mutex);
    if (!reaped) ::kill(-pid, SIGKILL);
  }
};

namespace {

std::unexpected<StartFailure> start_error(int code, bool not_found = false) {
  return std::unexpected(StartFailure{not_found, std::strerror(code), code});
}

ExitStatus status_of(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return NormalExit{info.si_status};
  return SignalExit{info.si_status};
}

// A NUL would silently cut the text the child receives, so such a start is refused.
bool holds_nul(const ChildSpec& job) {
  auto has = [](const std::string& s) { return s.find('\0') != std::string::npos; };
  if (has(job.program) || (job.cwd && has(*job.cwd))) return true;
  for (const auto& a : job.args)
    if (has(a)) return true;
  for (const auto& [k, v] : job.env)
    if (has(k) || has(v)) return true;
  return false;
}

}  // namespace

Child::Child(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    if (impl_) {
      impl_->kill();
      impl_->wait();
    }
    impl_ = std::move(other.impl_);
  }
  return *this;
}
Child::~Child() {
  if (!impl_) return;
  impl_->kill();
  impl_->wait();
}

Fd& Child::in() {
  return impl_->in;
}
Fd& Child::out() {
  return impl_->out;
}
Fd& Child::err() {
  return impl_->err;
}
ExitStatus Child::wait() {
  return impl_->wait();
}
void Child::kill() {
  impl_->kill();
}
bool Child::timed_out() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->timed_out;
}
std::chrono::steady_clock::time_point Child::deadline() const {
  return impl_->deadline;
}
int Child::exit_fd() const {
  return impl_->exit_watch.get();
}

Result<std::optional<ExitStatus>> Child::peek_exit() {
  if (impl_->status) return impl_->status;
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(impl_->pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno != EINTR) return fail(os_error(errno));
  }
  if (info.si_pid != impl_->pid) return std::optional<ExitStatus>{};
  return std::optional<ExitStatus>{status_of(info)};
}

Result<void> Child::write_input(std::string_view bytes) {
  // SIGPIPE is blocked for this thread only while writing; one raised by the write is taken
  // off the pending set before the mask is restored, so it is never delivered.
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  auto written = write_all(impl_->in.get(), bytes);
  if (!written) {
    timespec zero{0, 0};
    while (::sigtimedwait(&pipe_only, nullptr, &zero) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return written;
}

std::expected<Child, StartFailure> Child::start(const ChildSpec& job, ChildStreams streams,
                                                std::chrono::milliseconds limit) {
  if (holds_nul(job)) return start_error(EINVAL);
  std::optional<std::string> program = resolve_program(job);
  if (!program) return start_error(ENOENT, true);

  auto impl = std::make_unique<Impl>();
  Fd child_in, child_out, child_err;
  auto make_pipe = [](Fd& parent_end, Fd& child_end, bool parent_writes) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    parent_end.reset(parent_writes ? fds[1] : fds[0]);
    child_end.reset(parent_writes ? fds[0] : fds[1]);
    return true;
  };
  if ((streams.in == Stdio::Pipe && !make_pipe(impl->in, child_in, true)) ||
      (streams.out == Stdio::Pipe && !make_pipe(impl->out, child_out, false)) ||
      (streams.err == Stdio::Pipe && !make_pipe(impl->err, child_err, false)))
    return start_error(errno);

  auto pid = spawn_hidden(*program, job, {child_in.get(), child_out.get(), child_err.get()});
  if (!pid) return start_error(pid.error());
  impl->pid = *pid;
  // Unreaped, the pid cannot be reused, so the pidfd names this child. Without one (an old
  // kernel) callers fall back to asking at intervals.
  impl->exit_watch.reset(::pidfd_open(impl->pid, 0));

  impl->deadline = std::chrono::steady_clock::now() + limit;
  Impl* raw = impl.get();
  try {
    raw->watchdog = std::thread([raw] { raw->watch(); });
  } catch (const std::system_error& e) {
    // Without a watchdog the child would have no limit: it is not left running.
    raw->kill();
    raw->wait();
    return std::unexpected(StartFailure{false, e.what()});
  }
  return Child(std::move(impl));
}

Result<ChildOutput> collect(Child& child, std::size_t max_output) {
  ChildOutput result{NormalExit{0}, {}, {}, false};
  std::array<Fd*, 2> ends{&child.out(), &child.err()};
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  std::array<pollfd, 2> fds{{{ends[0]->get(), POLLIN, 0}, {ends[1]->get(), POLLIN, 0}}};
  std::array<char, 65536> buf;
  std::optional<std::string> failure;
  while (!failure && (fds[0].fd >= 0 || fds[1].fd >= 0)) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      failure = std::strerror(errno);
      break;
    }
    for (std::size_t i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      auto got = read_some(fds[i].fd, buf);
      if (!got) {
        failure = got.error();
        break;
      }
      if (*got == 0) {
        fds[i].fd = -1;
        ends[i]->reset();
        continue;
      }
      auto room = max_output - std::min(max_output, sinks[i]->size());
      sinks[i]->append(buf.data(), std::min(room, *got));
    }
  }
  if (failure) child.kill();
  result.status = child.wait();
  result.timed_out = child.timed_out();
  if (failure) return fail(*failure);
  return result;
}

namespace {

// Appends what fits under the cap plus one byte; past that the stream is over.
void keep(CapturedStream& stream, std::string_view piece, std::size_t max_stream) {
  if (stream.lost) return;
  std::size_t room = max_stream + 1 - std::min(max_stream + 1, stream.bytes.size());
  try {
    stream.bytes.append(piece.substr(0, std::min(room, piece.size())));
  } catch (const std::bad_alloc&) {
    stream.bytes = std::string();
    stream.lost = true;
  }
  if (stream.bytes.size() > max_stream) stream.overflowed = true;
}

}  // namespace

bool ended_by_broken_pipe(const ExitStatus& status) {
  const auto* signal = std::get_if<SignalExit>(&status);
  return signal != nullptr && signal->signal == SIGPIPE;
}

Result<Captured> capture(Child& child, CaptureLimits limits) {
  using Clock = std::chrono::steady_clock;
  Captured result;
  std::array<Fd*, 2> ends{&child.out(), &child.err()};
  std::array<CapturedStream*, 2> streams{&result.out, &result.err};
  auto close_stream = [&](std::size_t i) { ends[i]->reset(); };
  const auto deadline = child.deadline();
  int exit_fd = child.exit_fd();
  std::optional<ExitStatus> ended;
  bool late = false;
  std::optional<std::string> failure;
  std::array<char, 65536> buf;

  auto learn_exit = [&] {
    auto peek = child.peek_exit();
    if (!peek) {
      failure = peek.error();
      return;
    }
    if (!*peek) return;
    // Seen before the limit, the end is the child's own, not the watchdog's kill.
    if (Clock::now() >= deadline) {
      late = true;
      return;
    }
    ended = **peek;
    if (limits.after_exit == AfterExit::ByExitCode) {
      close_stream(exit_code(*ended) == 0 ? 1 : 0);
    }
  };

  while (!failure && !late) {
    bool reading = *ends[0] || *ends[1];
    auto now = Clock::now();
    // Streams that end only at the limit were closed by the watchdog's kill, not by the child.
    if (now >= deadline) {
      late = true;
      break;
    }
    if (ended && !reading) break;
    if (!ended && exit_fd < 0) {
      learn_exit();
      if (failure || late || (ended && !(*ends[0] || *ends[1]))) continue;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    if (!ended && exit_fd < 0) left = std::min(left, limits.poll_interval);
    std::array<pollfd, 3> fds{{{ends[0]->get(), POLLIN, 0},
                               {ends[1]->get(), POLLIN, 0},
                               {ended ? -1 : exit_fd, POLLIN, 0}}};
    int n = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(1, left.count())));
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = os_error(errno);
      break;
    }
    for (std::size_t i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0 || !*ends[i]) continue;
      auto got = ::read(fds[i].fd, buf.data(), buf.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        streams[i]->read_error = os_error(errno);
        close_stream(i);
      } else if (got == 0) {
        close_stream(i);
      } else {
        keep(*streams[i], std::string_view(buf.data(), static_cast<std::size_t>(got)),
             limits.max_stream);
        if (streams[i]->overflowed || streams[i]->lost) close_stream(i);
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      learn_exit();
      // Readable yet not ended would spin: ask at intervals from now on.
      if (!ended && !failure && !late) exit_fd = -1;
    }
  }
  if (failure || late) child.kill();
  auto status = child.wait();
  if (failure) return fail(*failure);
  if (!late && ended) result.status = status;
  return result;
}

}  // namespace tevask::host
