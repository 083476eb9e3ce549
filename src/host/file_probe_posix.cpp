/*
 * Answers questions about a path from its stat data and reads regular files up to a size limit.
 * `open_regular` opens first and checks the kind on the descriptor, so what was checked is what
 * gets read even if the path is replaced meanwhile. `read_regular` builds on it and applies its
 * limit twice: to the reported size, then to the bytes as they arrive.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "host/file_probe.hpp"
#include "host/os_error.hpp"

namespace tevask::host {
namespace {

FileInfo info_of(const struct stat& st) {
  FileInfo info;
  if (S_ISDIR(st.st_mode))
    info.kind = FileKind::Directory;
  else if (S_ISREG(st.st_mode))
    info.kind = FileKind::Regular;
  else if (S_ISLNK(st.st_mode))
    info.kind = FileKind::Link;
  // `st_size` is signed: a negative one would turn into a huge unsigned size.
  info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  info.modified = st.st_mtim.tv_sec;
  return info;
}

}  // namespace

std::expected<FileInfo, ProbeError> probe(const std::string& path, Links links) {
  struct stat st {};
  // A broken link is missing under `Follow`, but a `Link` under `Refuse`.
  int rc = links == Links::Follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0)
    return std::unexpected(ProbeError{errno == ENOENT || errno == ENOTDIR, os_error(errno)});
  return info_of(st);
}

Result<bool> path_exists(const std::string& path) {
  // O_PATH needs no read permission on the file itself and does not wake a FIFO or device.
  Fd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
  if (fd) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return fail(os_error(errno));
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<Fd> open_regular(const std::string& path, Links links) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
  Fd fd(::open(path.c_str(), flags));
  if (!fd) return fail(os_error(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(os_error(errno));
  if (!S_ISREG(st.st_mode)) return fail(std::string(kNotRegular));
  return fd;
}

Result<std::size_t> read_chunk(const Fd& fd, std::span<char> into) {
  while (true) {
    auto got = ::read(fd.get(), into.data(), into.size());
    // An empty `into` also gives 0, which a caller would take for the end.
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return fail(os_error(errno));
  }
}

Result<SmallFile> read_regular(const std::string& path, Links links, std::uint64_t max_bytes) {
  auto fd = open_regular(path, links);
  if (!fd) return fail(std::move(fd.error()));
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return fail(os_error(errno));
  SmallFile file;
  // A file of exactly `max_bytes` passes: with a limit of 100, 100 bytes are read and 101 are too
  // large.
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    file.too_large = true;
    return file;
  }
  std::array<char, 65536> buf;
  while (true) {
    auto got = read_chunk(*fd, buf);
    if (!got) return fail(std::move(got.error()));
    // Only an empty read ends the loop, not the reported size: files under /proc report 0 yet hold
    // text.
    if (*got == 0) break;
    auto n = *got;
    // A file that grows while it is read is held to the same limit.
    if (file.bytes.size() + n > max_bytes) {
      // Drops the part already read, so `too_large` never comes with a cut text.
      file.bytes.clear();
      file.too_large = true;
      return file;
    }
    file.bytes.append(buf.data(), n);
  }
  return file;
}

}  // namespace tevask::host
