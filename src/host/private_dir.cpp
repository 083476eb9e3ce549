/*
 * Makes folders with mode 0700 and picks one of them for child processes. private_folder() checks
 * the parent, makes the folder and then inspects what is really there; make_children_folder()
 * tries that in two places in turn. children_folder() keeps the result in a mutex-guarded object
 * shared between threads, and a folder set by a test takes precedence over it.
 */
#include "host/private_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <system_error>

#include "host/data_dir.hpp"

namespace tevask::host {
namespace fs = std::filesystem;
namespace {

// Nobody but the user may replace anything inside `dir`.
bool safe_parent(const fs::path& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // 022 covers the write bits of group and others: a parent with mode 0755 passes, one with 0775
  // does not.
  return st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

}  // namespace

std::optional<fs::path> private_folder(const fs::path& dir) {
  if (!dir.is_absolute() || !dir.has_parent_path()) return std::nullopt;
  std::error_code ec;
  // The error is not looked at, because safe_parent() refuses a parent that is still missing.
  fs::create_directories(dir.parent_path(), ec);
  if (!safe_parent(dir.parent_path())) return std::nullopt;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat st {};
  // EEXIST does not say what exists, so it is examined here. lstat does not follow links, so a
  // link under this name fails the folder test even when it points to a folder.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return std::nullopt;
  // An existing folder may be more open: 0755 leaves 055 here and is tightened. The mode is then
  // read again rather than taken from chmod's success.
  if ((st.st_mode & 077) != 0) {
    if (::chmod(dir.c_str(), 0700) != 0) return std::nullopt;
    if (::lstat(dir.c_str(), &st) != 0 || (st.st_mode & 077) != 0) return std::nullopt;
  }
  return dir;
}

namespace {

struct Chosen {
  std::mutex mutex;
  std::optional<fs::path> folder;
  bool fixed = false;  // set by a test
};

// Never destroyed: detached threads may still start children while the process exits.
Chosen& chosen() {
  static Chosen* c = new Chosen();
  return *c;
}

std::optional<fs::path> make_children_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && std::string_view(runtime).starts_with('/'))
    if (auto dir = private_folder(fs::path(runtime) / "tevask-tmp")) return dir;
  if (auto data = platform::data_dir())
    if (auto dir = private_folder(*data / "tmp")) return dir;
  return std::nullopt;
}

}  // namespace

fs::path children_folder() {
  auto& c = chosen();
  std::optional<fs::path> current;
  {
    std::lock_guard lock(c.mutex);
    if (c.fixed) return *c.folder;
    current = c.folder;
  }
  // Checked and made outside the lock: two threads that both make it meet at EEXIST.
  std::error_code ec;
  if (current && fs::is_directory(*current, ec)) return *current;
  auto made = make_children_folder();
  {
    std::lock_guard lock(c.mutex);
    // A folder that a test set while the lock was released is kept. A failed attempt stores none,
    // so the next call tries again.
    if (!c.fixed) c.folder = made;
  }
  return made.value_or(fs::path("/"));
}

void set_children_folder_for_tests(std::optional<fs::path> folder) {
  auto& c = chosen();
  std::lock_guard lock(c.mutex);
  // Both fields change under one lock, so fixed implies that folder holds a value, which
  // children_folder() relies on when it dereferences it.
  c.fixed = folder.has_value();
  c.folder = std::move(folder);
}

}  // namespace tevask::host
