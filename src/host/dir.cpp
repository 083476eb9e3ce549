/*
 * Works on files and folders mostly through an open folder descriptor, so later steps stay on the
 * same folder even if its path is renamed or replaced meanwhile. `Dir` owns that descriptor:
 * `open_dir` and `open_path` descend from it without following links, `next` lists it, and
 * `replace_atomically` writes a temporary file beside the target and renames it into place. The
 * free functions that follow do similar work on plain paths.
 */
#include "host/dir.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/ids.hpp"

namespace tevask::host {
namespace fs = std::filesystem;

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// O_NONBLOCK: a pipe put in a file's place must not stall the open.
constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Must directly follow the failed system call, since a later call may overwrite errno.
std::unexpected<std::error_code> last_error() {
  return std::unexpected(std::error_code(errno, std::system_category()));
}

EntryType type_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::File;
  if (S_ISDIR(mode)) return EntryType::Directory;
  if (S_ISLNK(mode)) return EntryType::Link;
  return EntryType::Other;
}

EntryType type_of_entry(unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryType::File;
    case DT_DIR:
      return EntryType::Directory;
    case DT_LNK:
      return EntryType::Link;
    // Some filesystems give no type in a listing; `stat` on the name then tells it.
    case DT_UNKNOWN:
      return EntryType::Unknown;
    default:
      return EntryType::Other;
  }
}

// The mask 07777 keeps the set-user-ID, set-group-ID and sticky bits besides the nine access bits.
// The time becomes a single count of nanoseconds: 2 s and 5 ns give 2000000005.
FileStat stat_of(const struct stat& st) {
  return {.type = type_of_mode(st.st_mode),
          .size = static_cast<std::uint64_t>(st.st_size),
          .permissions = static_cast<std::uint32_t>(st.st_mode & 07777),
          .mine = st.st_uid == ::geteuid(),
          .modified_ns =
              static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
          .links = static_cast<std::uint64_t>(st.st_nlink)};
}

// ".tmp" and six random letters or digits: hidden from listings, and a name of its own.
Result<std::string> temp_name() {
  // With 62 characters, a byte of 65 picks index 3, "d". The name is not checked here for being
  // free; `create` finds that out.
  static constexpr std::string_view kAlphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  auto bytes = uuid_v4_bytes();
  if (!bytes) return fail(std::move(bytes.error()));
  std::string name = ".tmp";
  // Bytes 0..5 carry no version or variant bits.
  for (std::size_t i = 0; i < 6; ++i) name += kAlphabet[(*bytes)[i] % kAlphabet.size()];
  return name;
}

}  // namespace

// The source is left with -1 and null, so its destructor closes nothing.
Dir::Dir(Dir&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      listing_(std::exchange(other.listing_, nullptr)),
      listing_failed_(other.listing_failed_) {}

Dir& Dir::operator=(Dir&& other) noexcept {
  if (this != &other) {
    // `gone` takes over the old descriptor or listing and closes it when this block ends.
    Dir gone(std::move(*this));
    fd_ = std::exchange(other.fd_, -1);
    listing_ = std::exchange(other.listing_, nullptr);
    listing_failed_ = other.listing_failed_;
  }
  return *this;
}

Dir::~Dir() {
  // The listing owns the descriptor once it exists.
  if (listing_ != nullptr)
    ::closedir(static_cast<DIR*>(listing_));
  else if (fd_ >= 0)
    ::close(fd_);
}

SysResult<Dir> Dir::open(const fs::path& path, Links links) {
  // An empty path means the current folder. O_NOFOLLOW concerns only the last component; links
  // earlier in the path are still followed.
  int fd = ::open(path.empty() ? "." : path.c_str(),
                  kDirFlags | (links == Links::Refuse ? O_NOFOLLOW : 0));
  if (fd < 0) return last_error();
  return Dir(fd);
}

SysResult<Dir> Dir::open_dir(const char* name) const {
  int fd = ::openat(fd_, name, kDirFlags | O_NOFOLLOW);
  if (fd < 0) return last_error();
  return Dir(fd);
}

SysResult<Dir> Dir::open_path(const fs::path& relative) const {
  // A duplicate, because `cur` closes what it holds at each step and this folder must stay open.
  int start = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (start < 0) return last_error();
  Dir cur(start);
  // A leading "/" would restart at the system's root: the path is taken below this folder.
  for (const auto& part : relative.relative_path()) {
    if (part.empty() || part == ".") continue;
    // One level at a time, so a link at any depth is refused; a single `openat` with O_NOFOLLOW
    // would check only the last part.
    auto next = cur.open_dir(part.c_str());
    if (!next) return std::unexpected(next.error());
    cur = std::move(*next);
  }
  return cur;
}

// Gives one entry per call and an empty optional at the end. After an error, later calls also
// report the end, so a loop that carries on past the error still stops.
SysResult<std::optional<DirEntry>> Dir::next() {
  if (listing_failed_) return std::optional<DirEntry>{};
  if (listing_ == nullptr) {
    // On success the listing takes over `fd_`, which stays usable for the other methods but must
    // no longer be closed by itself.
    DIR* listing = ::fdopendir(fd_);
    if (listing == nullptr) {
      listing_failed_ = true;
      return last_error();
    }
    listing_ = listing;
  }
  while (true) {
    // `readdir` returns null both at the end and on failure; only an errno cleared beforehand
    // tells them apart.
    errno = 0;
    const dirent* e = ::readdir(static_cast<DIR*>(listing_));
    if (e == nullptr) {
      if (errno == 0) return std::optional<DirEntry>{};
      listing_failed_ = true;
      return last_error();
    }
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    return DirEntry{e->d_name, type_of_entry(e->d_type)};
  }
}

// A link is described as itself, not as its target.
SysResult<FileStat> Dir::stat(const char* name) const {
  struct stat st {};
  if (::fstatat(fd_, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return last_error();
  return stat_of(st);
}

SysResult<Fd> Dir::open_for_reading(const char* name) const {
  Fd fd(::openat(fd_, name, kReadFlags));
  if (!fd) return last_error();
  return fd;
}

// O_EXCL makes any existing name fail with EEXIST, even a dangling link. The process umask can
// still take bits away from `permissions`.
SysResult<Fd> Dir::create(const char* name, std::uint32_t permissions) const {
  Fd fd(::openat(fd_, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                 static_cast<mode_t>(permissions)));
  if (!fd) return last_error();
  return fd;
}

// With flags 0 this does not remove folders, and for a link it removes the link, not the target.
SysResult<void> Dir::remove(const char* name) const {
  if (::unlinkat(fd_, name, 0) != 0) return last_error();
  return {};
}

// The order is what makes the replacement safe: the text is on disk (fsync) before the rename
// makes it the file, and the folder is flushed after it.
Result<void> Dir::replace_atomically(const char* name, std::string_view bytes,
                                     std::uint32_t permissions,
                                     const std::function<Result<void>()>& before_replace) const {
  auto why = [](int err) { return std::system_category().message(err); };
  std::string tmp;
  Fd fd;
  // Only a name already taken leads to another try; any other error ends the loop at once.
  for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
    auto candidate = temp_name();
    if (!candidate) return fail(std::move(candidate.error()));
    tmp = std::move(*candidate);
    auto made = create(tmp.c_str());
    if (made)
      fd = std::move(*made);
    else if (made.error() != std::errc::file_exists)
      return fail(made.error().message());
  }
  if (!fd) return fail(why(EEXIST));

  // For failures before the rename: the temporary file goes and whatever `name` held stays as it
  // was.
  auto abandon = [&](std::string error) {
    fd.reset();
    ::unlinkat(fd_, tmp.c_str(), 0);
    return fail(std::move(error));
  };
  if (auto w = write_all(fd.get(), bytes); !w) return abandon(std::move(w.error()));
  // Created 0600 so nobody reads a half-written text; the final permissions only once written.
  if (::fchmod(fd.get(), static_cast<mode_t>(permissions)) != 0) return abandon(why(errno));
  if (::fsync(fd.get()) != 0) return abandon(why(errno));
  // Closed here rather than by the destructor, so that an error reported on closing still stops
  // the replacement.
  if (auto c = fd.close(); !c) return abandon(std::move(c.error()));
  // The caller's last chance to refuse: the new text is complete, but `name` still leads to the
  // old file.
  if (before_replace)
    if (auto go = before_replace(); !go) return abandon(std::move(go.error()));
  // Both names are in the same folder, so the rename stays within one filesystem and readers find
  // either the old file or the new one.
  if (::renameat(fd_, tmp.c_str(), fd_, name) != 0) return abandon(why(errno));
  // The new text is already in place by now, so this failure undoes nothing; it means the rename
  // may not survive a crash.
  if (::fsync(fd_) != 0) return fail(why(errno));
  return {};
}

// A folder whose filesystem cannot be asked counts as remote.
bool Dir::remote() const {
  struct statfs fsinfo {};
  if (::fstatfs(fd_, &fsinfo) != 0) return true;
  constexpr std::array<unsigned long, 9> kRemote = {
      0x6969UL,      // NFS
      0x517BUL,      // SMB
      0xFF534D42UL,  // CIFS
      0xFE534D42UL,  // SMB2
      0x65735546UL,  // FUSE
      0x73757245UL,  // CODA
      0x5346414FUL,  // AFS
      0x01021997UL,  // 9P
      0x00C36400UL,  // CEPH
  };
  // `f_type` can be a signed type; the mask drops any sign extension, so that 0xFF534D42 still
  // matches its entry.
  auto type = static_cast<unsigned long>(fsinfo.f_type) & 0xFFFFFFFFUL;
  return std::find(kRemote.begin(), kRemote.end(), type) != kRemote.end();
}

// Here `Links::Refuse` reports on the link itself, while in `Dir::open` it makes the call fail.
SysResult<FileStat> stat_path(const fs::path& path, Links links) {
  struct stat st {};
  int rc = links == Links::Refuse ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
  if (rc != 0) return last_error();
  return stat_of(st);
}

SysResult<FileStat> stat_fd(const Fd& fd) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return last_error();
  return stat_of(st);
}

SysResult<std::string> read_link(const fs::path& path) {
  std::string target(PATH_MAX, '\0');
  auto n = ::readlink(path.c_str(), target.data(), target.size());
  if (n < 0) return last_error();
  // `readlink` writes no terminator; its return value is the length.
  target.resize(static_cast<std::size_t>(n));
  return target;
}

SysResult<Fd> open_for_reading(const fs::path& path) {
  Fd fd(::open(path.c_str(), kReadFlags));
  if (!fd) return last_error();
  return fd;
}

// The mode 0600 applies only to a new file; an existing one is emptied and keeps its permissions.
SysResult<Fd> open_for_writing(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return last_error();
  return fd;
}

// With O_APPEND each write goes to the current end of the file, even if another process has
// extended it.
SysResult<Fd> open_for_append(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return last_error();
  return fd;
}

SysResult<void> remove_file(const fs::path& path) {
  if (::unlink(path.c_str()) != 0) return last_error();
  return {};
}

// Creates one level only, so the parent must exist. A folder already there counts as success and
// keeps its mode.
SysResult<void> make_dir(const fs::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return last_error();
  return {};
}

SysResult<void> set_permissions(const fs::path& path, std::uint32_t permissions) {
  if (::chmod(path.c_str(), static_cast<mode_t>(permissions)) != 0) return last_error();
  return {};
}

// Links are followed. The regular file test is needed because X_OK also succeeds on a folder that
// may be searched.
bool executable(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace tevask::host
