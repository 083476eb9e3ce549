// The rules of a whole line: a line is normal only when it is read with certainty, stays inside
// a small subset of the shell's syntax, and every program in it is harmless by its record.
#pragma once

#include <string_view>

#include "policy/command_reading.hpp"
#include "policy/programs/grammar.hpp"

namespace tevask::policy {

// The judgement of a line as bash reads it.
[[nodiscard]] Judgement judge_reading(const Reading& reading, const PathFacts& facts,
                                      int depth = 0);

// The same, reading the line first; for the lines met inside words (`watch 'make'`).
[[nodiscard]] Judgement judge_bash_line(std::string_view line, const PathFacts& facts, int depth);

// Whether running the line may leave the shell changed for the lines after it: a variable, an
// alias, a function, an option, a sourced file, or anything not read with certainty.
[[nodiscard]] bool reading_changes_shell(const Reading& reading);

}  // namespace tevask::policy
