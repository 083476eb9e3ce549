#include "host/data_dir.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

namespace tevask::platform {

std::optional<std::filesystem::path> data_dir() {
  namespace fs = std::filesystem;
  fs::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (xdg != nullptr && std::string_view(xdg).starts_with('/'))
    base = xdg;
  else if (home != nullptr && std::string_view(home).starts_with('/'))
    base = fs::path(home) / ".local" / "share";
  else
    return std::nullopt;
  fs::path dir = base / "com.tevask.terminal";
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    fs::create_directories(dir, ec);
    if (ec) return std::nullopt;
    ::chmod(dir.c_str(), 0700);
  }
  return dir;
}

}  // namespace tevask::platform
