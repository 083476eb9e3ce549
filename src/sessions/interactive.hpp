// Recognising interactive programs from a command line alone: a remote login, a nested shell, an
// interpreter or database client, a full-screen program. Pure functions of their arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "activities/run.hpp"

namespace tevask::interactive {

struct ParsedProgram {
  std::string program;            // normalised
  std::vector<std::string> args;  // raw, in order
  bool operator==(const ParsedProgram&) const = default;
};

// The program word of the first line and the words after it; none for an empty line, a chain of
// commands ("&&", "||", "|", ";" anywhere, quotes or not) or a line of wrappers only.
[[nodiscard]] std::optional<ParsedProgram> parse_program(std::string_view command);

// The last path part, lower-cased, without a Windows program ending; "python3…" and "python…"
// folded; "R" kept.
[[nodiscard]] std::string normalize_program_name(std::string_view word);

// "program" or "program word".
[[nodiscard]] std::string program_label(std::string_view program,
                                        const std::optional<std::string>& word);

// The built-in rules alone.
[[nodiscard]] std::optional<activities::Interactive> builtin_interactive(std::string_view command);

// The user's lists first (`plain` overrides everything), then the built-in rules.
[[nodiscard]] std::optional<activities::Interactive> detect_interactive(
    std::string_view command, const std::vector<std::string>& interactive_programs,
    const std::vector<std::string>& plain_programs);

// The first line of `command` without the carriage return before its line feed.
[[nodiscard]] std::string_view first_line(std::string_view command);

}  // namespace tevask::interactive
