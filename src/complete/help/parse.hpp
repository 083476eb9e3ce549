// What a program's own help text says about its subcommands and options, read with rules
// loose enough for the many ways help texts are laid out and strict enough that prose, usage
// lines and wrapped descriptions give nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tevask::complete::help {

struct HelpCommand {
  std::string name;  // passes `is_command_name`
  std::string description;
  // False for entries of alias, extension or plugin sections and for git aliases: completion
  // never reads their own help.
  bool builtin = true;
  bool operator==(const HelpCommand&) const = default;
};

struct HelpOption {
  std::string name;  // "-x" or "--name", at most 40 bytes
  std::string description;
  bool operator==(const HelpOption&) const = default;
};

// The parsed help of one command path; immutable once built.
struct HelpInfo {
  std::vector<HelpCommand> commands;
  std::vector<HelpOption> options;
};

// Subcommands from the indented lines of sections whose header names commands, options from
// every line that begins with "-". Carriage returns and terminal colour sequences are ignored.
[[nodiscard]] HelpInfo parse_help_text(std::string_view text);

// Trimmed, without leading ":", white space runs made one blank, at most 90 characters
// (longer ones end in "…").
[[nodiscard]] std::string clean_description(std::string_view text);

// 1 to 30 bytes: an ASCII letter or digit, then letters, digits, "-", ".", ":" or "_".
[[nodiscard]] bool is_command_name(std::string_view text);

}  // namespace tevask::complete::help
