// What a terminal reports: events for its listener (the engine) and messages for the page view
// attached to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "base/json_writer.hpp"

namespace tevask::term {

namespace event {
// The first accepted prompt-start marker: the shell's integration works.
struct Ready {
  bool operator==(const Ready&) const = default;
};
struct Cwd {
  std::string cwd;
  bool operator==(const Cwd&) const = default;
};
struct CommandStarted {
  std::string command_line;  // empty when unknown
  bool operator==(const CommandStarted&) const = default;
};
// Completed lines of the running command (each ending with a line feed, trailing blanks
// removed) and its unfinished current line.
struct Output {
  std::string text;
  std::string pending;
  bool blind = false;  // shown after lines typed into a shell without integration
  // The attached page view got these bytes too, so the page already shows them in full.
  bool viewed = false;
  bool operator==(const Output&) const = default;
};
struct CommandFinished {
  std::optional<std::int32_t> exit_code;
  bool queued_input = false;  // lines still wait in the input queue
  bool operator==(const CommandFinished&) const = default;
};
// Lines written straight to a shell without working integration.
struct InputSent {
  std::vector<std::string> lines;
  bool operator==(const InputSent&) const = default;
};
// Queued lines dropped because a command failed.
struct InputDropped {
  std::vector<std::string> lines;
  bool operator==(const InputDropped&) const = default;
};
struct AltScreen {
  bool active = false;
  bool operator==(const AltScreen&) const = default;
};
// The pool is closing the terminal to make room.
struct Evicted {
  bool operator==(const Evicted&) const = default;
};
struct Exited {
  std::optional<std::uint32_t> exit_code;
  bool operator==(const Exited&) const = default;
};
}  // namespace event

using TerminalEvent = std::variant<event::Ready, event::Cwd, event::CommandStarted, event::Output,
                                   event::CommandFinished, event::InputSent, event::InputDropped,
                                   event::AltScreen, event::Evicted, event::Exited>;

// Called from the reader, waiter and fallback threads, from the thread opening another terminal
// and from callers typing into a fallback terminal, possibly at the same time; never with the
// terminal's state held. InputSent comes before its lines are written, so that their output
// finds their runs, and with the terminal's blind-typing lock: its listener must not type.
using TerminalListener = std::function<void(TerminalEvent)>;

// A message on the channel of the page view attached to a terminal.
struct ChannelData {
  std::string data;
};
struct ChannelExit {
  std::optional<std::uint32_t> code;
};
using ChannelEvent = std::variant<ChannelData, ChannelExit>;

// {"kind":"data","data":…} or {"kind":"exit","code":… or null}.
void write(json::Writer& w, const ChannelEvent& event);
[[nodiscard]] Json to_json(const ChannelEvent& event);

// The attached view; called with no lock of the terminal held.
using OutputSink = std::shared_ptr<const std::function<void(const ChannelEvent&)>>;

}  // namespace tevask::term
