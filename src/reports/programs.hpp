// The reports that ask git, docker, winget or an installed tool about the folder or the machine.
// The query input reaches each program as one separate argument, never in a script's text.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.hpp"
#include "base/result.hpp"

namespace tevask::reports {

// The tools whose place and version the "program" report shows, with the argument that asks
// for the version.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kKnownPrograms{{
    {"git", "--version"},
    {"npm", "--version"},
    {"bun", "--version"},
    {"node", "--version"},
    {"pnpm", "--version"},
    {"yarn", "--version"},
    {"rustc", "--version"},
    {"cargo", "--version"},
    {"python", "--version"},
    {"docker", "--version"},
    {"winget", "--version"},
    {"python3", "--version"},
    {"nvm", "version"},
    {"zip", "-v"},
    {"unzip", "-v"},
}};

// The report of `kind` when it is one of this module's ten; none for another kind.
[[nodiscard]] std::optional<Result<Json>> program_report(const std::string& folder,
                                                         std::string_view kind,
                                                         const std::string& input);

// A line of seven "<" or ">" at its start, or exactly seven "=".
[[nodiscard]] bool has_conflict_markers(std::string_view text);

// The first line of the tool's version output; none when it cannot be asked.
[[nodiscard]] std::optional<std::string> program_version(std::string_view name);

}  // namespace tevask::reports
