// How completion finds and starts the programs it asks: on the PATH copy taken at start-up,
// always by absolute path, in a folder chosen by the caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/process.hpp"

namespace tevask::complete {

// The PATH completion searches and gives its children: the process's PATH copy, unless a test
// put another in its place.
[[nodiscard]] std::string search_path();
void set_search_path_for_tests(std::optional<std::string> path);

// The absolute path of an executable `name` on that PATH.
[[nodiscard]] std::optional<std::string> find_program(std::string_view name);

// A hidden child of the program at `path`, with that PATH and nothing else set.
[[nodiscard]] host::ChildSpec program_command(std::string path);

}  // namespace tevask::complete
