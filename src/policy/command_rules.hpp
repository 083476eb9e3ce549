// The rules over a command line as the shell runs it: a line is normal only when every program
// it runs was read with certainty and none of them is dangerous. One table per family of
// dangerous programs and forms; wrappers and runners are looked through with their own option
// grammar, and an option a wrapper does not know makes the line delicate.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "policy/command_reading.hpp"

namespace tevask::policy {

// Whether the reading is delicate. `depth` counts the command lines met inside others
// (`watch`, `script -c`), which are judged as lines of their own.
[[nodiscard]] bool reading_delicate(const Reading& reading, int depth = 0);

// The program a word names: its base name after the last "/" or "\", lower-cased, without a
// final ".exe".
[[nodiscard]] std::string program_name(std::string_view word);

// The rules of one program over its lower-cased arguments (`args` follows the program word),
// for a reader that has no shell words of its own to give: the PowerShell reading.
[[nodiscard]] bool program_delicate(std::string_view name, std::span<const std::string> args,
                                    bool piped);

}  // namespace tevask::policy
