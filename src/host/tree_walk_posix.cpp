/*
 * Walks a folder tree step by step with an explicit stack of open directories, one level for each
 * folder on the current path. After the root, a call to next() first enters the folder left in
 * `pending`, then reads the innermost directory until there is an entry to give, closing finished
 * levels on the way. Skipping a folder just clears `pending`, so it has to happen before the
 * following next().
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "host/tree_walk.hpp"

namespace tevask::host {

std::string_view WalkEntry::name() const {
  // "a/b/c" gives "c". The view points into `relative` and must not outlive the entry.
  auto slash = relative.rfind('/');
  return slash == relative.npos ? std::string_view(relative)
                                : std::string_view(relative).substr(slash + 1);
}

struct TreeWalk::Impl {
  struct Level {
    DIR* dir = nullptr;
    std::string prefix;  // the folder's relative path, "" for the root
    std::size_t depth = 0;
  };
  std::string root;
  std::vector<Level> open;
  bool started = false;
  // The folder handed over last, entered on the next call unless skipped.
  std::optional<WalkEntry> pending;

  ~Impl() {
    for (auto& level : open) ::closedir(level.dir);
  }

  static WalkEntry from_stat(const struct stat& st, std::string relative, std::size_t depth) {
    WalkEntry e;
    e.relative = std::move(relative);
    e.depth = depth;
    e.modified = st.st_mtim.tv_sec;
    if (S_ISDIR(st.st_mode)) {
      e.type = WalkEntry::Type::Directory;
    } else if (S_ISREG(st.st_mode)) {
      e.type = WalkEntry::Type::File;
      e.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    } else if (S_ISLNK(st.st_mode)) {
      e.type = WalkEntry::Type::Link;
    }
    return e;
  }

  static WalkEntry error_at(std::string relative, std::size_t depth, int error) {
    WalkEntry e;
    e.type = WalkEntry::Type::Error;
    e.relative = std::move(relative);
    e.depth = depth;
    e.error = error;
    return e;
  }

  // Opens the pending folder; an error entry when it cannot be listed.
  std::optional<WalkEntry> enter(WalkEntry folder) {
    int fd = -1;
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    // A pending folder was read from the innermost open directory, so its bare name is enough
    // there. Only the root is opened by its path.
    if (open.empty()) {
      fd = ::open(root.c_str(), kFlags);
    } else {
      // O_NOFOLLOW: a folder swapped for a link since it was read is not followed either.
      fd = ::openat(::dirfd(open.back().dir), std::string(folder.name()).c_str(),
                    kFlags | O_NOFOLLOW);
    }
    // On success the DIR owns `fd` and closedir closes both; on failure `fd` still has to be
    // closed here.
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (dir == nullptr) {
      // Saved first, because close may overwrite errno.
      int error = errno;
      if (fd >= 0) ::close(fd);
      return error_at(std::move(folder.relative), folder.depth, error);
    }
    open.push_back({dir, std::move(folder.relative), folder.depth});
    return std::nullopt;
  }

  std::optional<WalkEntry> next() {
    if (!started) {
      started = true;
      struct stat st {};
      if (::stat(root.c_str(), &st) != 0) return error_at("", 0, errno);
      auto e = from_stat(st, "", 0);
      if (e.type == WalkEntry::Type::Directory) pending = e;
      return e;
    }
    if (pending) {
      auto folder = std::move(*pending);
      pending.reset();
      // The folder was already handed over as a Directory, so a failure here gives a second entry,
      // of type Error, with the same path.
      if (auto failed = enter(std::move(folder))) return failed;
    }
    while (!open.empty()) {
      auto& level = open.back();
      // readdir gives null both at the end and on failure; only errno tells them apart, so it is
      // cleared first.
      errno = 0;
      const dirent* d = ::readdir(level.dir);
      if (d == nullptr) {
        int error = errno;
        // Moved out before pop_back destroys the level that `level` refers to.
        auto prefix = std::move(level.prefix);
        auto depth = level.depth;
        ::closedir(level.dir);
        open.pop_back();
        if (error != 0) return error_at(std::move(prefix), depth, error);
        continue;
      }
      std::string_view name = d->d_name;
      if (name == "." || name == "..") continue;
      std::string relative =
          level.prefix.empty() ? std::string(name) : level.prefix + "/" + std::string(name);
      // A link needs no stat, so its size and time stay 0. Where the file system reports no type,
      // fstatat below still recognises the link.
      if (d->d_type == DT_LNK) {
        WalkEntry e;
        e.type = WalkEntry::Type::Link;
        e.relative = std::move(relative);
        e.depth = level.depth + 1;
        return e;
      }
      struct stat st {};
      if (::fstatat(::dirfd(level.dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return error_at(std::move(relative), level.depth + 1, errno);
      auto e = from_stat(st, std::move(relative), level.depth + 1);
      if (e.type == WalkEntry::Type::Directory) pending = e;
      return e;
    }
    return std::nullopt;
  }
};

TreeWalk::TreeWalk(std::string root) : impl_(std::make_unique<Impl>()) {
  impl_->root = std::move(root);
}
TreeWalk::~TreeWalk() = default;

std::optional<WalkEntry> TreeWalk::next() {
  return impl_->next();
}

void TreeWalk::skip_children() {
  impl_->pending.reset();
}

}  // namespace tevask::host
