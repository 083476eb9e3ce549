// Reading help texts from the programs themselves, once per command path for the life of the
// process, on background threads: a request only looks the result up, and reports it pending
// until it is there.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "complete/help/parse.hpp"

namespace tevask::complete::help {

inline constexpr std::chrono::seconds kHelpLimit{5};

// "program word word…": the program, one blank, the subcommand words joined by blanks (so a
// program alone ends with a blank).
[[nodiscard]] std::string help_key(std::string_view program, const std::vector<std::string>& words);

// The parsed help of `program` followed by `words`, or null while it is being read. The first
// lookup of a key starts its extraction; no key is ever extracted twice.
[[nodiscard]] std::shared_ptr<const HelpInfo> lookup_help(std::string_view program,
                                                          const std::vector<std::string>& words);

// The help of `program` followed by `words`: nothing is run for a program missing from PATH.
// git alone lists its main commands and the user's aliases instead of what its help shows.
[[nodiscard]] HelpInfo build_help(const std::string& program,
                                  const std::vector<std::string>& words);

// Builds the help of one key and stores it: the body of an extraction thread.
void extract_help(const std::string& program, const std::vector<std::string>& words,
                  const std::string& key);

// One help query of the program at `path`, colours and pagers off, in the private children's
// folder: its output, a line feed and its error output; empty when it could not start, passed
// `limit` or wrote more than 4 MiB on either stream.
[[nodiscard]] std::string run_help_program(const std::string& path,
                                           const std::vector<std::string>& args,
                                           std::chrono::milliseconds limit = kHelpLimit);

// The names git prints for "--list-cmds=<kind>" ("list-mainporcelain", "alias").
[[nodiscard]] std::vector<std::string> list_git_commands(std::string_view kind);

}  // namespace tevask::complete::help
