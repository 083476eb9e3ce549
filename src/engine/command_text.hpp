// The checks every command text passes before it is stored or typed into a terminal.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tevask::engine {

inline constexpr std::size_t kMaxCommandChars = 4000;

// Trimmed; not empty, at most 4000 characters, no NUL. Gives the trimmed text.
[[nodiscard]] Result<std::string> validate_command_text(std::string_view command);

}  // namespace tevask::engine
