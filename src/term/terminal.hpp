// Terminals: real shells in pseudo-terminals, each with a reader, a writer, an exit waiter and
// a one-shot integration fallback thread, and the bounded pool that holds them.
//
// Locks: the pool's map before a terminal's state, the state before that terminal's writer or
// master; the map is never taken while a state is held, and `Terminal::kill` takes writer,
// killer and master one after the other. Listeners and sinks are called with no lock held.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/guarded.hpp"
#include "base/result.hpp"
#include "host/pty.hpp"
#include "term/events.hpp"
#include "term/launch.hpp"
#include "term/text.hpp"

namespace tevask::term {

inline constexpr std::size_t kPoolSoftLimit = 12;  // from here each open evicts an idle one
inline constexpr std::size_t kPoolHardLimit = 24;  // from here an open is refused
inline constexpr std::size_t kScrollbackBytes = 409'600;
inline constexpr std::size_t kScreenBytes = 65'536;
inline constexpr host::PtySize kOpenSize{120, 30};

namespace detail {
class InputQueue;
struct FallbackAlarm;
}  // namespace detail

struct TerminalState {
  explicit TerminalState(std::string initial) : scrollback(kScrollbackBytes, std::move(initial)) {}

  Scrollback scrollback;
  std::deque<std::string> queued;  // input lines waiting for the next prompt
  std::uint64_t attachment = 0;    // meaningless while `sink` is empty
  OutputSink sink;                 // the attached page view
  bool at_prompt = false;          // the shell shows a prompt and no line was written since
  bool silent_cd = false;          // sticky: the shell offers the silent change of folder
  bool running = false;            // between command start and command finished
  bool alive = true;
  bool integrated = false;  // the first prompt marker arrived
  bool fallback = false;    // no marker in time: input lines are written at once
};

class Terminal {
 public:
  Terminal(std::string shell, std::optional<std::filesystem::path> cd_file,
           std::optional<std::uint32_t> pid, TerminalListener listener, std::uint64_t serial,
           host::Pty master, std::shared_ptr<detail::InputQueue> writer,
           std::shared_ptr<host::PtyChild> killer, std::string initial_scrollback);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Stops the shell's whole process tree and closes the pseudo-terminal; the reader then ends
  // and the waiter reports the exit. Blocks while the tree is found and signalled.
  void kill();

  const std::string shell;  // the program's file stem, case kept
  const std::optional<std::filesystem::path> cd_file;
  const std::optional<std::uint32_t> pid;
  const TerminalListener listener;
  const std::uint64_t serial;  // open order

  Guarded<std::optional<host::Pty>> master;
  Guarded<std::shared_ptr<detail::InputQueue>> writer;  // none after `kill`
  Guarded<std::shared_ptr<host::PtyChild>> killer;
  Guarded<TerminalState> state;

  // Woken when the terminal goes, so its fallback thread need not sleep on.
  std::shared_ptr<detail::FallbackAlarm> alarm;
};

// The pool of open terminals. Owned through a shared pointer: exit waiters hold it weakly.
class Terminals : public std::enable_shared_from_this<Terminals> {
 public:
  Guarded<std::unordered_map<std::string, std::shared_ptr<Terminal>>> map;
  // One counter for the open order of terminals and the ids of view attachments.
  std::atomic<std::uint64_t> next_serial{0};

  // Set by start-up before the first open: the data folder's "shell-integration".
  void set_integration_folder(std::filesystem::path folder);
  [[nodiscard]] std::optional<std::filesystem::path> integration_folder();
  // How long a shell may take to print its first marker before input is typed blindly.
  std::atomic<std::int64_t> integration_wait_ms{15'000};

 private:
  Guarded<std::optional<std::filesystem::path>> integration_folder_;
};

// Opens a shell in `folder`. Blocks (files, process start, possibly killing an evicted
// terminal); call it from blocking work. The result is the shell's name.
[[nodiscard]] Result<std::string> open_terminal(Terminals& pool, const std::string& id,
                                                const std::string& folder,
                                                TerminalListener listener,
                                                std::optional<std::string> initial_scrollback,
                                                const ShellLaunch& launch);
[[nodiscard]] Result<std::shared_ptr<Terminal>> get_terminal(Terminals& pool, std::string_view id);
// Queues bytes for the writer thread; never waits for the shell.
[[nodiscard]] Result<void> write_terminal(Terminal& terminal, std::string_view bytes);
[[nodiscard]] bool terminal_exists(Terminals& pool, std::string_view id);
// Removes and kills; an unknown id is no error. Sends no event itself.
void close_terminal(Terminals& pool, std::string_view id);
// At exit: kills every registered terminal, leaving the entries in place.
void kill_all_terminals(Terminals& pool);

}  // namespace tevask::term
