#include "host/data_dir.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tevask::platform {
namespace {

// The folder open as `fd` and those under it, through descriptors so that a folder swapped for
// a link meanwhile is never followed. Takes ownership of `fd`.
void make_private_at(int fd, int depth) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
      (st.st_mode & 077) != 0)
    (void)::fchmod(fd, 0700);
  // Deeper than any folder of ours goes; the website data stays well within it.
  if (depth >= 16) {
    ::close(fd);
    return;
  }
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    int child =
        ::openat(::dirfd(listing), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child >= 0) make_private_at(child, depth + 1);
  }
  ::closedir(listing);
}

}  // namespace

void make_private(const std::filesystem::path& dir) {
  // The data folder itself may be a link the user made: everything is written where it leads.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) make_private_at(fd, 0);
}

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
