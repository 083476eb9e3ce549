// Reading a command line as bash reads it, with bash's grammar as editors parse it (the
// tree-sitter runtime and its bash grammar), and the quote removal bash applies to each word.
#pragma once

#include <optional>
#include <string_view>

#include "policy/command_reading.hpp"

namespace tevask::policy {

// The line as bash runs it. Most lines are plain (words of ordinary characters, simple quotes,
// the operators "|", "||", "&&", ";", output redirections, and in short lines `for` loops and
// plain expansions in double quotes), and those are read without the grammar, which gives the
// same reading, as it does for a plain start that opens a quote nothing closes (unreadable to
// both); every other line goes through the grammar. Thread-safe: each thread keeps its own
// parser.
[[nodiscard]] Reading read_bash(std::string_view line);

// A line read without the grammar, and whether PowerShell reads it as bash does. A `for` loop or
// an expansion in double quotes means something else to PowerShell, whose reading judges such a
// line too.
struct PlainLine {
  Reading reading;
  bool same_to_powershell = true;
};
[[nodiscard]] std::optional<PlainLine> read_plain(std::string_view line);

// The two halves, for the test that holds them to the same reading: the plain reader gives
// nothing for a line that is not plain, the grammar reads every line.
[[nodiscard]] std::optional<Reading> read_plain_line(std::string_view line);
[[nodiscard]] Reading read_with_grammar(std::string_view line);

// Hands the large vectors of a reading that is done with to the thread's spares, for the next
// long line.
void recycle(Reading& reading);

// Whether interactive bash would expand history in the line ("!!", "!rm", "^a^b"): a command
// taken from the history runs instead of what the line reads.
[[nodiscard]] bool expands_history(std::string_view line);

}  // namespace tevask::policy
