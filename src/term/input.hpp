// Feeding a terminal: command lines typed one per prompt, folder changes and resizes, and what
// the markers of one read do to the terminal's state.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "term/capture.hpp"
#include "term/terminal.hpp"

namespace tevask::term {

// The lines of a command text: split at line feeds, trailing white space dropped, blank lines
// skipped, leading white space kept.
[[nodiscard]] std::vector<std::string> command_lines(std::string_view text);

// Types a command text, one line at each prompt. True when sent or queued, false when `cancel`
// was already set (nothing sent); refuses text with control characters or bidirectional
// overrides.
[[nodiscard]] Result<bool> run_lines_in_terminal(Terminals& pool, std::string_view id,
                                                 std::string_view text,
                                                 const std::atomic<bool>& cancel);

// Moves the shell to `folder`: silently through the shell's key handler when it offers one,
// else by typing `cd_line`.
[[nodiscard]] Result<void> cd_terminal_folder(Terminals& pool, std::string_view id,
                                              std::string_view folder, std::string_view cd_line);

// At least 10 columns and 2 rows.
[[nodiscard]] Result<void> resize_terminal(Terminals& pool, std::string_view id, std::uint16_t cols,
                                           std::uint16_t rows);

// Applies the batch's events and prompt end to the state, under the state lock: may add
// InputDropped events and write the next queued line.
void apply_read_effects(Terminal& terminal, TerminalState& state, ReadBatch& batch);

}  // namespace tevask::term
