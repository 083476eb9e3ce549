// Terminals: real shells in pseudo-terminals, each with a reader, a writer, an exit waiter and
// a one-shot integration fallback thread, and the bounded pool that holds them.
//
// Locks: the pool's map before a terminal's state, the state before that terminal's writer or
// master; the map is never taken while a state is held, and `Terminal::kill` takes writer,
// killer and master one after the other. Listeners and sinks are called with no lock held,
// but for InputSent: it comes with the terminal's blind-typing lock, so a listener never types
// into the terminal that sent it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/guarded.hpp"
#include "base/result.hpp"
#include "host/pty.hpp"
#include "term/events.hpp"
#include "term/launch.hpp"
#include "term/text.hpp"
#include "term/view_flow.hpp"

namespace tevask::term {

inline constexpr std::size_t kPoolSoftLimit = 12;  // from here each open evicts an idle one
inline constexpr std::size_t kPoolHardLimit = 24;  // from here an open is refused
inline constexpr std::size_t kScrollbackBytes = 409'600;
inline constexpr std::size_t kScreenBytes = 65'536;
inline constexpr host::PtySize kOpenSize{120, 30};

namespace detail {
class InputQueue;
class Latch;
class PromptWatch;
}  // namespace detail

class Terminals;
struct ReadBatch;

struct TerminalState {
  explicit TerminalState(std::string initial) : scrollback(kScrollbackBytes, std::move(initial)) {}

  Scrollback scrollback;
  std::deque<std::string> queued;  // input lines waiting for the next prompt
  std::uint64_t attachment = 0;    // meaningless while `sink` is empty
  OutputSink sink;                 // the attached page view
  bool at_prompt = false;          // the shell shows a prompt and no line was written since
  bool silent_cd = false;          // sticky: the shell offers the silent change of folder
  bool running = false;            // between command start and command finished
  bool typed = false;  // a line was written at a prompt and no command has started since
  // A Ctrl+C went after a typed line: the next prompt without a command ends the line.
  bool interrupted_typed = false;
  bool alive = true;
  bool integrated = false;  // the first prompt marker arrived
  bool fallback = false;    // no marker in time: input lines are written at once
  // A prompt started and its end did not come in time: until the next prompt marker, input
  // lines are written at once, as in fallback.
  bool prompt_unready = false;
};

// A terminal's flags at one moment.
struct TerminalStatus {
  bool integrated = false;
  bool fallback = false;
  bool at_prompt = false;
  std::size_t queued = 0;  // lines waiting for a prompt
};

// A view attached to a terminal: the scrollback to show before the output that follows, and
// the attachment's id.
struct AttachedView {
  std::string replay;
  std::uint64_t attachment = 0;
};

// One shell in a pseudo-terminal. Built by `Terminals::open`; every operation may be called
// from any thread, also after the shell ended, when writes fail and the rest does nothing.
class Terminal {
 public:
  Terminal(std::string shell, std::optional<std::filesystem::path> cd_file,
           std::optional<std::uint32_t> pid, TerminalListener listener, std::uint64_t serial,
           host::Pty master, std::shared_ptr<detail::InputQueue> writer,
           std::shared_ptr<host::PtyChild> killer, std::string initial_scrollback,
           std::shared_ptr<std::atomic<std::uint64_t>> serials);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  const std::string shell;  // the program's file stem, case kept
  const std::optional<std::filesystem::path> cd_file;
  const std::optional<std::uint32_t> pid;
  const TerminalListener listener;
  const std::uint64_t serial;  // open order

  // Queues bytes for the writer thread; never waits for the shell.
  [[nodiscard]] Result<void> write(std::string_view bytes);
  // The person's own keys: from here on what the shell shows no longer belongs to the lines
  // typed blind before them.
  [[nodiscard]] Result<void> write_keys(std::string_view bytes);
  // Types a command text, one line at each prompt. True when sent or queued, false when
  // `cancel` was already set (nothing sent); refuses text with control characters or
  // bidirectional overrides.
  [[nodiscard]] Result<bool> run_lines(std::string_view text, const std::atomic<bool>& cancel);
  // Drops the lines waiting for a prompt and, when a command may be running (one was
  // reported, the shell has no integration, or a line was typed and has not started), writes
  // one Ctrl+C. Both under the state lock, so no queued line is typed after the interrupt. True
  // when the byte was written: a command finished follows, also for a typed line that the
  // Ctrl+C kept from running (the shell's next prompt then ends it, with no exit code).
  [[nodiscard]] Result<bool> interrupt();
  // Moves the shell to `folder`: silently through the shell's key handler when it offers one,
  // else by typing `cd_line`.
  [[nodiscard]] Result<void> change_folder(std::string_view folder, std::string_view cd_line);
  // At least 10 columns and 2 rows.
  [[nodiscard]] Result<void> resize(std::uint16_t cols, std::uint16_t rows);

  // Makes `sink` the one view that receives the output from now on; the view it replaces gets
  // nothing more. The replay is taken under the same lock, so no output falls between the two.
  [[nodiscard]] AttachedView attach_view(OutputSink sink);
  // Lets the view go, unless a newer one has attached since.
  void detach_view(std::uint64_t attachment);
  // The view's widget has parsed `parsed` UTF-16 units of what it was sent, in all: from its
  // first acknowledgement on, the reader waits while the view is too far behind (ViewFlow).
  // False when `attachment` is not the current view.
  bool acknowledge_view(std::uint64_t attachment, std::uint64_t parsed);
  // The last 64 KiB of the scrollback.
  [[nodiscard]] std::string screen();
  [[nodiscard]] TerminalStatus status();
  // The slave's foreground process group, while the pseudo-terminal is open.
  [[nodiscard]] std::optional<pid_t> foreground_group();

  // Stops the shell's whole process tree and closes the pseudo-terminal; the reader then ends
  // and the waiter reports the exit. Blocks while the tree is found and signalled.
  void kill();

 private:
  friend class Terminals;

  // The bodies of the terminal's threads.
  void read_output(const std::string& mark, host::PtyReader reader);
  void wait_for_exit(const std::string& id, const std::shared_ptr<host::PtyChild>& child,
                     const std::weak_ptr<Terminals>& pool);
  void fall_back();
  void prompt_end_missing();
  // A prompt start (true), or its end or a command start (false), for the prompt watch.
  void note_prompt(bool open);

  void deliver(ReadBatch& batch);
  void apply_read_effects(TerminalState& state, ReadBatch& batch);
  [[nodiscard]] bool idle();

  Guarded<std::optional<host::Pty>> master_;
  Guarded<std::shared_ptr<detail::InputQueue>> writer_;  // none after `kill`
  Guarded<std::shared_ptr<host::PtyChild>> killer_;
  Guarded<TerminalState> state_;
  ViewFlow flow_;
  const std::shared_ptr<std::atomic<std::uint64_t>> serials_;  // the pool's counter
  // Lines were typed into a shell that reports nothing: what it shows is their output, until
  // a marker, the person's keys or the next blind line. Set before the line is queued.
  std::atomic<bool> blind_output_{false};
  // Lines typed without a prompt to wait for are announced before they are written, so that
  // what the shell shows for them finds their runs; one such typing at a time keeps the
  // announcements in the order of the writes. Taken before the state lock.
  std::mutex blind_typing_;

  // Woken when the terminal goes, so its fallback thread need not sleep on.
  const std::shared_ptr<detail::Latch> gone_;
  // Opened when the reader has seen the end of the output.
  const std::shared_ptr<detail::Latch> output_ended_;
  // Which prompt waits for its end, for the thread that gives up on it.
  const std::shared_ptr<detail::PromptWatch> prompt_watch_;
};

// The pool of open terminals. Owned through a shared pointer: exit waiters hold it weakly.
class Terminals : public std::enable_shared_from_this<Terminals> {
 public:
  // The terminals (by id) that an open must not close to make room; empty: any idle one may go.
  using Spare = std::function<bool(const std::string& id)>;

  // Opens a shell in `folder` under `id`, replacing an entry of that id. Blocks (files,
  // process start, possibly killing an evicted terminal); call it from blocking work. The
  // result is the shell's name.
  [[nodiscard]] Result<std::string> open(const std::string& id, const std::string& folder,
                                         TerminalListener listener,
                                         std::optional<std::string> initial_scrollback,
                                         const ShellLaunch& launch, const Spare& spare = {});
  // Whether an open now stays within the soft limit without closing a spared terminal.
  [[nodiscard]] bool has_room(const Spare& spare);
  [[nodiscard]] Result<std::shared_ptr<Terminal>> get(std::string_view id);
  [[nodiscard]] bool contains(std::string_view id);
  // The last 64 KiB of that terminal's scrollback; none when no open terminal has that id.
  [[nodiscard]] std::optional<std::string> screen(std::string_view id);
  [[nodiscard]] std::size_t size();
  // Removes and kills; an unknown id is no error. Sends no event itself.
  void close(std::string_view id);
  // Calls `fn` for every registered terminal, with no lock held.
  void for_each(const std::function<void(const std::string&, Terminal&)>& fn);
  // At exit: takes every entry out, then kills them. The terminals are gone once their reader
  // and waiter have let them go.
  std::vector<std::weak_ptr<Terminal>> close_all();

  // Set by start-up before the first open: the data folder's "shell-integration".
  void set_integration_folder(std::filesystem::path folder);
  [[nodiscard]] std::optional<std::filesystem::path> integration_folder();
  // How long a shell may take to print its first marker before input is typed blindly.
  void set_integration_wait(std::chrono::milliseconds wait);
  // How long a prompt's end may follow its start before that prompt is taken as not
  // integrated (input is then typed at once).
  void set_prompt_end_wait(std::chrono::milliseconds wait);

 private:
  friend class Terminal;

  void evict_one(const Spare& spare);
  // Removes the entry of `id` when it is `which`, not merely a terminal of the same id.
  void forget(const std::string& id, const Terminal& which);

  Guarded<std::unordered_map<std::string, std::shared_ptr<Terminal>>> map_;
  // One counter for the open order of terminals and the ids of view attachments.
  std::shared_ptr<std::atomic<std::uint64_t>> serials_ =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  std::atomic<std::int64_t> integration_wait_ms_{15'000};
  std::atomic<std::int64_t> prompt_end_wait_ms_{3'000};
  Guarded<std::optional<std::filesystem::path>> integration_folder_;
};

}  // namespace tevask::term
