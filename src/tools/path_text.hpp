// Paths as the page sent them, taken apart as text so an answer keeps the user's spelling.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tevask::tools {

// The folder above `path`: final separators and "." components dropped first, then the last
// component; "/" keeps its separator. None for the root itself (or a path of no components).
[[nodiscard]] std::optional<std::string> parent_text(std::string_view path);

// `path` without final separators, "/" kept for the root.
[[nodiscard]] std::string without_final_separators(std::string_view path);

}  // namespace tevask::tools
