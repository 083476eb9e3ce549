// The project context a text to the AI may carry about a folder, when the user shares it.
#pragma once

#include <string>

#include "settings/records.hpp"

namespace tevask::engine {

// The folder's context text, built on the blocking pool (it walks the folder), when the
// settings share project context and the folder is not empty; else the empty text at once.
[[nodiscard]] std::string folder_context_if_shared(const settings::Settings& settings,
                                                   const std::string& folder);

}  // namespace tevask::engine
