// What kind of name the arguments of a handful of programs are: package scripts and
// dependencies, a Node project's programs, Makefile targets, Python modules, SSH hosts, Docker
// objects and git's branches, tags, remotes, stashes, commits and files.
#pragma once

#include <optional>

#include "complete/engine.hpp"

namespace tevask::complete {

// The answer of the first rule that applies to the line, or none.
[[nodiscard]] std::optional<Answer> program_rules(const CompletionContext& context,
                                                  const LineAnalysis& line);

}  // namespace tevask::complete
