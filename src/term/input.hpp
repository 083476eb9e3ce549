// Feeding a terminal: how a command text splits into the lines typed one per prompt. The
// terminal's own typing, folder changes and read effects are `Terminal` members in input.cpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tevask::term {

// The lines of a command text: split at line feeds, trailing white space dropped, blank lines
// skipped, leading white space kept.
[[nodiscard]] std::vector<std::string> command_lines(std::string_view text);

}  // namespace tevask::term
