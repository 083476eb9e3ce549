/*
 * Starts a child, hands it to `capture` and passes on the exit status and both streams only when
 * all of them arrived complete.
 */
#include "host/child_capture.hpp"

namespace tevask::host {

std::optional<WholeOutput> capture_whole(const ChildSpec& job, ChildStreams streams,
                                         std::chrono::milliseconds limit, std::size_t cap) {
  auto child = Child::start(job, streams, limit);
  if (!child) return std::nullopt;
  auto got = capture(*child, {.max_stream = cap,
                              .after_exit = AfterExit::Both,
                              .poll_interval = std::chrono::milliseconds(25)});
  // A missing status means the child's end was not seen before the deadline; `capture` has then
  // already killed the group.
  if (!got || !got->status) return std::nullopt;
  for (const auto* stream : {&got->out, &got->err})
    if (stream->overflowed || stream->read_error || stream->lost) return std::nullopt;
  return WholeOutput{*got->status, std::move(got->out.bytes), std::move(got->err.bytes)};
}

}  // namespace tevask::host
