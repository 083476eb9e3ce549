/*
 * Runs a child program to its end and collects what it prints. run_child resolves the program,
 * makes the pipes, spawns the child, then turns one loop that feeds the input, drains both
 * outputs, watches for the exit and applies the time limit. exited only looks at the child; reap,
 * called once after the loop, frees its pid, so a group kill must come before that reap.
 * search_path finds a program by name, and exit_code folds either kind of ending into one number.
 */
#include "host/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <array>
#include <cerrno>
#include <cstring>

#include "host/dir.hpp"
#include "host/env.hpp"
#include "host/files.hpp"
#include "host/spawn_posix.hpp"

namespace tevask::host {

std::optional<std::string> search_path(std::string_view name, std::string_view path) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != name.npos) {
    std::string candidate(name);
    if (!name.starts_with('/')) {
      char cwd[4096];
      if (::getcwd(cwd, sizeof cwd) == nullptr) return std::nullopt;
      candidate = std::string(cwd) + "/" + candidate;
    }
    return executable(candidate) ? std::optional(candidate) : std::nullopt;
  }
  // For the name ls and the path /usr/bin::bin:/opt/x/ this tries /usr/bin/ls, passes over the
  // empty entry and bin, then tries /opt/x/ls. The last entry has no colon, so substr takes the
  // rest and the loop ends after it.
  while (true) {
    auto colon = path.find(':');
    auto dir = path.substr(0, colon);
    // A relative entry would depend on whatever folder we happen to be in.
    if (dir.starts_with('/')) {
      std::string candidate(dir);
      if (!candidate.ends_with('/')) candidate += '/';
      candidate += name;
      if (executable(candidate)) return candidate;
    }
    if (colon == path.npos) break;
    path.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

namespace {

bool exited(pid_t pid, siginfo_t& info) {
  std::memset(&info, 0, sizeof info);
  // WNOWAIT keeps the child a zombie, so its group id cannot be reused while we may signal it.
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return false;
  // With WNOHANG, waitid also returns 0 while the child still runs and leaves si_pid at the zero
  // set above, so the pid tells the two cases apart.
  return info.si_pid == pid;
}

ExitStatus reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return SignalExit{WTERMSIG(status)};
  return NormalExit{WEXITSTATUS(status)};
}

}  // namespace

int exit_code(const ExitStatus& status) {
  if (const auto* n = std::get_if<NormalExit>(&status)) return n->code;
  return 128 + std::get<SignalExit>(status).signal;
}

Result<ChildOutput> run_child(const ChildSpec& child, RunLimits limits) {
  auto program = resolve_program(child);
  if (!program) return fail(fmt::format("No se encontró el programa «{}».", child.program));

  int out_pipe[2], err_pipe[2], in_pipe[2] = {-1, -1};
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return fail("No se pudo crear una tubería.");
  Fd out_r(out_pipe[0]), out_w(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return fail("No se pudo crear una tubería.");
  Fd err_r(err_pipe[0]), err_w(err_pipe[1]);
  Fd in_r, in_w;
  if (child.input) {
    if (::pipe2(in_pipe, O_CLOEXEC) != 0) return fail("No se pudo crear una tubería.");
    in_r.reset(in_pipe[0]);
    in_w.reset(in_pipe[1]);
  }

  auto pid = spawn_hidden(*program, child, {in_r.get(), out_w.get(), err_w.get()});
  if (!pid)
    return fail(
        fmt::format("No se pudo ejecutar «{}»: {}.", child.program, std::strerror(pid.error())));
  // Our copies of the child's ends must go: while we held a write end, its reader would never see
  // the end of the output.
  out_w.reset();
  err_w.reset();
  in_r.reset();

  ChildOutput result{NormalExit{0}, {}, {}, false};
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  // The input is written from the same loop, so a child that fills its output before reading
  // its input cannot stall us.
  std::string_view input = child.input ? std::string_view(*child.input) : std::string_view();
  if (in_w.get() >= 0) ::fcntl(in_w.get(), F_SETFL, O_NONBLOCK);
  if (in_w.get() >= 0 && input.empty()) in_w.reset();
  std::array<pollfd, 3> fds{
      {{out_r.get(), POLLIN, 0}, {err_r.get(), POLLIN, 0}, {in_w.get(), POLLOUT, 0}}};
  auto deadline = std::chrono::steady_clock::now() + limits.timeout;
  std::optional<std::chrono::steady_clock::time_point> grace;
  bool killed = false;
  std::array<char, 65536> buf;
  while (true) {
    bool open = fds[0].fd >= 0 || fds[1].fd >= 0;
    siginfo_t info;
    bool done = exited(*pid, info);
    auto now = std::chrono::steady_clock::now();
    if (done && !open) break;
    if (!killed && (now >= deadline || (grace && now >= *grace))) {
      // The child is not reaped yet, so its group id is still ours to signal.
      ::kill(-*pid, SIGKILL);
      killed = true;
      result.timed_out = !done;
    }
    // A process the child left behind may hold the pipes open after it ends. It gets 250 ms, then
    // the group is killed, and timed_out stays false because the child itself was done.
    if (done && !grace && !killed) grace = now + std::chrono::milliseconds(250);
    if (!open) {
      ::usleep(25'000);
      continue;
    }
    int n = ::poll(fds.data(), fds.size(), 25);
    if (n <= 0) continue;
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      auto put = ::write(fds[2].fd, input.data(), input.size());
      if (put > 0) input.remove_prefix(static_cast<std::size_t>(put));
      if ((put < 0 && errno != EAGAIN && errno != EINTR) || input.empty()) {
        in_w.reset();
        fds[2].fd = -1;
      }
    }
    for (std::size_t i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      auto got = ::read(fds[i].fd, buf.data(), buf.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        fds[i].fd = -1;
        continue;
      }
      // With a limit of 100, 90 bytes kept and 30 read, room is 10 and 20 bytes are dropped. At
      // the limit room is 0, yet reading goes on so the child does not block on a full pipe.
      auto room = limits.max_output - std::min(limits.max_output, sinks[i]->size());
      sinks[i]->append(buf.data(), std::min(room, static_cast<std::size_t>(got)));
    }
  }
  result.status = reap(*pid);
  return result;
}

}  // namespace tevask::host
