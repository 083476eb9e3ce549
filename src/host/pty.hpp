// Pseudo-terminals: a master side that a terminal reads, writes and resizes, and the shell
// started on its slave side as the leader of a session of its own.
//
// Lifecycle: `Pty::open` makes the pair; `spawn` starts the child with the slave as its
// controlling terminal; `release_slave` drops our copy of the slave so the end of the child's
// output can be seen. Destroying the `Pty` hangs the master up: the reader and the writer taken
// from it stop at once, and the descriptor closes when the last of them is gone.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "host/process.hpp"

namespace tevask::host {

struct PtySize {
  std::uint16_t cols = 120;
  std::uint16_t rows = 30;
};

struct PtyCommand {
  std::string program;  // absolute path
  std::vector<std::string> args;
  std::string cwd;
  std::vector<std::string> env;  // "NAME=value", the child's whole environment
};

struct PtyShared;

// The output side. `read` blocks until bytes arrive; 0 means the end: every process holding
// the slave has closed it, or the master was hung up.
class PtyReader {
 public:
  explicit PtyReader(std::shared_ptr<PtyShared> shared) : shared_(std::move(shared)) {}
  [[nodiscard]] Result<std::size_t> read(std::span<char> buffer);

 private:
  std::shared_ptr<PtyShared> shared_;
};

// The input side. `write` blocks while the shell's input buffer is full and fails once the
// master was hung up or the slave side is gone.
class PtyWriter {
 public:
  explicit PtyWriter(std::shared_ptr<PtyShared> shared) : shared_(std::move(shared)) {}
  [[nodiscard]] Result<void> write(std::string_view bytes);

 private:
  std::shared_ptr<PtyShared> shared_;
};

// The started child. Its pid stays ours until `wait` has reaped it; every signal goes through a
// pidfd, so after the reap nothing is ever signalled again.
class PtyChild {
 public:
  ~PtyChild();
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  [[nodiscard]] pid_t pid() const;
  // Blocks until the child ends and reaps it; none when the wait itself fails.
  [[nodiscard]] std::optional<ExitStatus> wait();
  // SIGKILL for the child's whole session and every descendant of the child, as found in
  // procfs. Does nothing once the child was reaped.
  void kill_tree();
  // SIGKILL for the child alone; does nothing once it was reaped.
  void kill();

 private:
  friend class Pty;
  struct Impl;
  explicit PtyChild(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

class Pty {
 public:
  // A pair at the given size, the slave in UTF-8 input mode.
  [[nodiscard]] static Result<Pty> open(PtySize size);

  Pty(Pty&&) noexcept;
  Pty& operator=(Pty&&) noexcept;
  ~Pty();

  // Starts the command as a session leader with the slave as its controlling terminal and
  // standard streams, default signal dispositions, an empty signal mask and no other
  // descriptors. The error is the system's text.
  [[nodiscard]] Result<std::shared_ptr<PtyChild>> spawn(const PtyCommand& command);
  void release_slave();

  [[nodiscard]] PtyReader reader() const;
  [[nodiscard]] PtyWriter writer() const;
  [[nodiscard]] Result<void> resize(PtySize size);
  // The slave's foreground process group, when it has one.
  [[nodiscard]] std::optional<pid_t> foreground_group() const;

 private:
  Pty(std::shared_ptr<PtyShared> shared, int slave, std::string slave_path);
  void hang_up();

  std::shared_ptr<PtyShared> shared_;
  int slave_ = -1;
  std::string slave_path_;
};

}  // namespace tevask::host
