// A hidden child process whose streams the caller reads and writes as they flow, for programs
// whose output is consumed piece by piece or whose start failure must be told apart by kind.
// Every child has a time limit after which its whole process group is killed, so a program
// that never ends cannot hold its caller forever.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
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

 private:
  struct Impl;
  explicit Child(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Reads the child's output and error pipes to their ends at once, then waits for it. Each text
// keeps at most `max_output` bytes; the rest is read and dropped, so the child never blocks on
// a full pipe. A failed read still waits for the child before it is returned.
[[nodiscard]] Result<ChildOutput> collect(Child& child, std::size_t max_output = std::size_t(-1));

}  // namespace tevask::host
