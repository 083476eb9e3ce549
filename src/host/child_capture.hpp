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

struct WholeOutput {
  ExitStatus status;
  std::string out;  // empty for a stream that was not piped
  std::string err;
};

// Starts `job` as `Child::start` does and reads its piped streams with `capture`, looking at the
// clock at least every 25 ms. None when it cannot start, when a stream passes `cap` bytes, when
// a read fails or when `limit` passes first (a descendant still holding a pipe included); the
// child's whole group is killed then.
[[nodiscard]] std::optional<WholeOutput> capture_whole(const ChildSpec& job, ChildStreams streams,
                                                       std::chrono::milliseconds limit,
                                                       std::size_t cap);

}  // namespace tevask::host
