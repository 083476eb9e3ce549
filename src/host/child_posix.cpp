#include "host/child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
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
#include "host/spawn_posix.hpp"

namespace tevask::host {

struct Child::Impl {
  pid_t pid = 0;
  Fd in, out, err;
  std::optional<ExitStatus> status;

  // Guards `reaped` and `timed_out`. The watchdog signals the group only while `reaped` is
  // false, and `wait` sets it before the zombie is collected, so the group id the watchdog
  // signals can never belong to another process.
  std::mutex mutex;
  std::condition_variable changed;
  bool reaped = false;
  bool timed_out = false;
  std::thread watchdog;

  void watch(std::chrono::steady_clock::time_point deadline) {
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
  return std::unexpected(StartFailure{not_found, std::strerror(code)});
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

  auto deadline = std::chrono::steady_clock::now() + limit;
  Impl* raw = impl.get();
  try {
    raw->watchdog = std::thread([raw, deadline] { raw->watch(deadline); });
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

}  // namespace tevask::host
