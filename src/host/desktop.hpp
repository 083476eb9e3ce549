// Handing things to the desktop: the default handler of an address, and the file manager.
// Safe from any thread; errors carry the system's own description.
#pragma once

#include <string>

#include "base/result.hpp"

namespace tevask::host {

// Opens `uri` with the desktop's default handler for it.
[[nodiscard]] Result<void> open_with_default(const std::string& uri);

// Shows `path` selected in the file manager (org.freedesktop.FileManager1), else opens the
// folder that holds it. Never opens the item itself.
[[nodiscard]] Result<void> reveal_in_file_manager(const std::string& path);

}  // namespace tevask::host
