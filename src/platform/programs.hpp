// Platform helpers the subsystems share: the PATH copy taken at start-up, program lookup and the
// description every short-lived child process starts from.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/process.hpp"

namespace tevask::platform {

// PATH as the program was started with; filled on first access, never changed afterwards. An
// unset PATH reads as the empty string.
[[nodiscard]] const std::string& path_cache();

// The first executable regular file named `name` in the cached PATH. Empty and relative PATH
// entries are skipped, so the result is always absolute. A name with a "/" is taken as a path.
[[nodiscard]] std::optional<std::string> find_executable(std::string_view name);
// The same lookup over a given PATH value.
[[nodiscard]] std::optional<std::string> find_executable_in(std::string_view name,
                                                            std::string_view path);

// A child description with PATH set to the cached value; callers add arguments, variables, a
// working folder, then run it.
[[nodiscard]] host::ChildSpec hidden_command(std::string program);

// The lookup rules of a Windows build, kept as pure functions.
namespace windows {
inline constexpr std::string_view kDefaultPathExt = ".COM;.EXE;.BAT;.CMD";
// The kept extensions of PATHEXT (lower case, only .com .exe .bat .cmd, PATHEXT's order).
[[nodiscard]] std::vector<std::string> path_extensions(std::optional<std::string_view> pathext);
// The extension of the last path component, if it has one ("" for "tool.").
[[nodiscard]] std::optional<std::string> extension_of(std::string_view name);
// The names to try in each PATH entry, in order.
[[nodiscard]] std::vector<std::string> candidates(std::string_view name,
                                                  const std::vector<std::string>& extensions);
// PATH split at ";" outside double quotes; quotes removed; empty entries kept.
[[nodiscard]] std::vector<std::string> split_search_path(std::string_view path);
}  // namespace windows

}  // namespace tevask::platform
