// The output reader of a terminal and the saved screen.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/pty.hpp"
#include "term/terminal.hpp"

namespace tevask::term {

inline constexpr std::size_t kReadBytes = 16'384;

// The reader thread's body: decodes, scans and delivers every read until the output ends.
void read_terminal_output(const std::string& mark, host::PtyReader reader,
                          const std::shared_ptr<Terminal>& terminal,
                          const TerminalListener& listener);

// The last 64 KiB of the terminal's scrollback; none when no open terminal has that id.
[[nodiscard]] std::optional<std::string> terminal_screen(Terminals& pool, std::string_view id);

}  // namespace tevask::term
