/*
 * Starts a child and polls its two output pipes in one loop until both reach end of file, then
 * waits for the exit status. Draining them together keeps the child from blocking on one full pipe
 * while the other is read. A failed poll or read, a stream over `cap` or a passed limit discards
 * what was gathered.
 */
#include "host/child_capture.hpp"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace tevask::host {

std::optional<Captured> capture(const ChildSpec& job, ChildStreams streams,
                                std::chrono::milliseconds limit, std::size_t cap) {
  using Clock = std::chrono::steady_clock;
  auto started = Child::start(job, streams, limit);
  if (!started) return std::nullopt;
  Child& child = *started;
  auto deadline = Clock::now() + limit;
  Captured got{NormalExit{0}, {}, {}};
  std::array<Fd*, 2> ends{&child.out(), &child.err()};
  std::array<std::string*, 2> sinks{&got.out, &got.err};
  std::array<pollfd, 2> fds{{{ends[0]->get(), POLLIN, 0}, {ends[1]->get(), POLLIN, 0}}};
  std::array<char, 65536> buf;
  // Giving up kills the group; dropping `child` then reaps it.
  auto give_up = [&] {
    child.kill();
    return std::nullopt;
  };
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    // Rounded up, so a remainder of 0.3 ms still polls for 1 ms instead of counting as expired.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return give_up();
    int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long>(left.count(), 25)));
    if (ready < 0 && errno != EINTR) return give_up();
    if (ready <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      auto n = read_some(fds[i].fd, buf);
      if (!n) return give_up();
      if (*n == 0) {
        // `poll` skips negative descriptors, and the loop ends once both are negative.
        fds[i].fd = -1;
        ends[i]->reset();
        continue;
      }
      // Checked before appending: exactly `cap` bytes are kept, one more gives up.
      if (sinks[i]->size() + *n > cap) return give_up();
      sinks[i]->append(buf.data(), *n);
    }
  }
  // The pipes are closed but the child may still run; its watchdog ends it at the limit.
  got.status = child.wait();
  if (child.timed_out()) return std::nullopt;
  return got;
}

}  // namespace tevask::host
