// All that a short-lived child writes, or nothing: for callers that read a program's whole
// answer (a help text, a list of names) and must never wait past its time limit or hold more
// than a fixed number of bytes.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "host/child.hpp"

namespace tevask::host {

struct Captured {
  ExitStatus status;
  std::string out;  // empty for a stream that was not piped
  std::string err;
};

// Starts `job` as `Child::start` does and reads its piped streams until both close, looking at
// the clock at least every 25 ms. None when it cannot start, when a stream passes `cap` bytes,
// when a read fails or when `limit` passes first; the child's whole group is killed then. A
// descendant that keeps a pipe open after the child ended is cut off at the same limit.
[[nodiscard]] std::optional<Captured> capture(const ChildSpec& job, ChildStreams streams,
                                              std::chrono::milliseconds limit, std::size_t cap);

}  // namespace tevask::host
