// A hidden child process whose streams the caller reads and writes as they flow, for programs
// whose output is consumed piece by piece or whose start failure must be told apart by kind.
// Every child has a time limit after which its whole process group is killed, so a program
// that never ends cannot hold its caller forever.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "host/files.hpp"
#include "host/process.hpp"

namespace tevask::host {

// Where one standard stream of the child goes: the null device, or a pipe the caller holds.
enum class Stdio : std::uint8_t { Null, Pipe };

struct ChildStreams {
  Stdio in = Stdio::Null;
  Stdio out = Stdio::Pipe;
  Stdio err = Stdio::Pipe;
};

struct StartFailure {
  bool not_found = false;   // the program is in none of the PATH folders
  std::string description;  // the system's words
  int code = 0;             // the system's error number, when there is one
};

class Child {
 public:
  // Resolves the program through the child's PATH (as `run_child` does) and starts it in a
  // process group of its own, descriptors closed and signals reset.
  [[nodiscard]] static std::expected<Child, StartFailure> start(const ChildSpec& job,
                                                                ChildStreams streams,
                                                                std::chrono::milliseconds limit);
  Child(Child&&) noexcept;
  Child& operator=(Child&&) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // A child still running is killed with its group and reaped: dropping it never leaves a
  // process behind.
  ~Child();

  // The caller's ends of the pipes; an end that is not a pipe, or was closed, is empty.
  [[nodiscard]] Fd& in();
  [[nodiscard]] Fd& out();
  [[nodiscard]] Fd& err();

  // Writes to the child's input without the process being stopped by SIGPIPE when the child
  // has closed it; the error is the system's text.
  [[nodiscard]] Result<void> write_input(std::string_view bytes);
  // Closes the input, waits for the child and reaps it; later calls give the same status.
  ExitStatus wait();
  // Kills the group now if the child has not been reaped.
  void kill();
  // Whether the time limit was reached before the child ended.
  [[nodiscard]] bool timed_out() const;
  // When the time limit falls.
  [[nodiscard]] std::chrono::steady_clock::time_point deadline() const;
  // A descriptor that turns readable once the child has ended, for `poll`; -1 where the system
  // offers none, and callers then ask `peek_exit` at their own pace.
  [[nodiscard]] int exit_fd() const;
  // How the child ended, if it has, without reaping it: its process group stays ours to signal
  // until `wait`. The error is the system's text.
  [[nodiscard]] Result<std::optional<ExitStatus>> peek_exit();

 private:
  struct Impl;
  explicit Child(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Reads the child's output and error pipes to their ends at once, then waits for it. Each text
// keeps at most `max_output` bytes; the rest is read and dropped, so the child never blocks on
// a full pipe. A failed read still waits for the child before it is returned.
[[nodiscard]] Result<ChildOutput> collect(Child& child, std::size_t max_output = std::size_t(-1));

// One standard stream as `capture` read it.
struct CapturedStream {
  std::string bytes;
  // More than the cap arrived: `bytes` holds the cap plus one byte, and the pipe was closed
  // there, so a child still writing meets a closed pipe instead of filling our memory.
  bool overflowed = false;
  std::optional<std::string> read_error;  // the system's text; reading stopped there
  bool lost = false;  // what was read could not be kept (out of memory); `bytes` is empty
};

struct Captured {
  std::optional<ExitStatus> status;  // none when the time limit came first
  CapturedStream out, err;
};

// What `capture` still reads once the child has ended: both streams to their ends, or only the
// one its exit code chooses (the output after 0, the error output otherwise), the other's pipe
// closed and its bytes dropped.
enum class AfterExit : std::uint8_t { Both, ByExitCode };

struct CaptureLimits {
  std::size_t max_stream = std::size_t{4} << 20;
  AfterExit after_exit = AfterExit::Both;
  // How often the child is asked whether it has ended, where the system cannot tell us.
  std::chrono::milliseconds poll_interval{30};
};

// Whether the child was ended by writing to a pipe nobody reads any more (SIGPIPE), as one whose
// output `capture` stopped reading at the cap usually is.
[[nodiscard]] bool ended_by_broken_pipe(const ExitStatus& status);

// Reads the output and error pipes at once while watching for the child's end, until the
// streams it still wants are closed or the child's time limit falls; then reaps the child. A
// child that ended but left a descendant holding a pipe past the limit counts as timed out:
// its group is killed and nothing it wrote is given as its whole answer. The error is the
// system's text when the child cannot be watched.
[[nodiscard]] Result<Captured> capture(Child& child, CaptureLimits limits = {});

}  // namespace tevask::host
