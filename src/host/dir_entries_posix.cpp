/*
 * Lists a folder in one readdir pass, in whatever order the system returns the names.
 */
#include "host/dir_entries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

namespace tevask::host {

std::optional<std::vector<DirEntry>> read_dir_entries(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::vector<DirEntry> entries;
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    bool folder = e->d_type == DT_DIR;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st {};
      // Flag 0 follows the link; a failed lookup gives false, so an entry deleted since it was
      // listed still appears, as a non-folder.
      folder = ::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back({e->d_name, folder});
  }
  ::closedir(d);
  return entries;
}

}  // namespace tevask::host
