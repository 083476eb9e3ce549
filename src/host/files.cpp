#include "host/files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fmt/format.h>

#include "host/dir.hpp"

namespace tevask::host {
namespace fs = std::filesystem;

namespace {

std::string why(int err) {
  return std::strerror(err);
}

Result<void> sync_folder(const fs::path& folder) {
  Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail(why(errno));
  if (::fsync(fd.get()) != 0) return fail(why(errno));
  return fd.close();
}

// 0, or the errno of the failed write.
int write_all_errno(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    auto n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A descriptor that takes nothing and reports no error would loop for ever.
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// 0, or the errno of the first step that failed; EEXIST when the name is taken.
int write_new_file(const fs::path& path, std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return errno;
  if (int err = write_all_errno(fd.get(), bytes); err != 0) return err;
  if (::fsync(fd.get()) != 0) return errno;
  if (::close(fd.release()) != 0 && errno != EINTR) return errno;
  return 0;
}

// The backup of `first`'s family ("x.json.bak", "x.json.bak-…") that holds exactly `bytes`.
std::optional<fs::path> kept_already(const fs::path& first, std::string_view bytes) {
  auto family = first.filename().string();
  std::error_code ec;
  for (fs::directory_iterator it(first.parent_path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!it->path().filename().string().starts_with(family)) continue;
    std::error_code size_ec;
    if (!it->is_regular_file(size_ec) || it->file_size(size_ec) != bytes.size()) continue;
    auto text = read_file(it->path(), Links::Refuse);
    if (text && text->has_value() && **text == bytes) return it->path();
  }
  return std::nullopt;
}

}  // namespace

void Fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

Result<void> Fd::close() {
  int fd = std::exchange(fd_, -1);
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return fail(why(errno));
  return {};
}

Result<void> write_all(int fd, std::string_view bytes) {
  if (int err = write_all_errno(fd, bytes); err != 0) return fail(why(err));
  return {};
}

Result<std::size_t> read_some(int fd, std::span<char> into) {
  while (true) {
    auto got = ::read(fd, into.data(), into.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return fail(std::strerror(errno));
  }
}

Result<Fd> create_new(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return fail(why(errno));
  return fd;
}

Result<void> write_new(const fs::path& path, std::string_view bytes) {
  if (int err = write_new_file(path, bytes); err != 0) return fail(why(err));
  return {};
}

Result<std::optional<std::string>> read_file(const fs::path& path, Links links) {
  int flags = O_RDONLY | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
  Fd fd(::open(path.c_str(), flags));
  if (!fd) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return fail(fmt::format("{}: {}", path.string(), why(errno)));
  }
  std::string out;
  // A history file is a hundred megabytes: growing the text by doubling would copy it over and
  // over.
  if (struct stat st{}; ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode))
    out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  while (true) {
    auto n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(fmt::format("{}: {}", path.string(), why(errno)));
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return std::optional<std::string>{std::move(out)};
}

fs::path temp_sibling(const fs::path& path) {
  fs::path tmp = path;
  tmp.replace_extension("json.tmp");
  return tmp;
}

void remove_leftovers(const fs::path& folder,
                      const std::function<bool(std::string_view name)>& leftover) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!leftover(it->path().filename().string())) continue;
    std::error_code type_ec;
    auto type = it->symlink_status(type_ec).type();
    if (type_ec || (type != fs::file_type::regular && type != fs::file_type::symlink)) continue;
    if (::unlink(it->path().c_str()) != 0 && errno != ENOENT)
      std::fprintf(stderr, "tevask: %s: %s\n", it->path().c_str(), why(errno).c_str());
  }
}

void remove_stale_temp_siblings(const fs::path& folder) {
  remove_leftovers(folder, [](std::string_view name) { return name.ends_with(".json.tmp"); });
}

// The order is what makes a save safe: the new text is on disk (fsync) before the rename makes
// it the file, and the folder is flushed after, so the rename itself survives a power cut. At
// every moment the file is either the old text or the new one, never a mix.
Result<void> write_atomic(const fs::path& path, std::string_view bytes) {
  auto folder = path.parent_path();
  std::error_code ec;
  if (!folder.empty() && !fs::exists(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec) return fail(fmt::format("{}: {}", folder.string(), ec.message()));
    ::chmod(folder.c_str(), 0700);
  }
  auto tmp = temp_sibling(path);
  // A sibling left by a crash, or a link planted in its place, goes: the text is written to a
  // file made for it, never through whatever stood there.
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT)
    return fail(fmt::format("{}: {}", tmp.string(), why(errno)));
  if (int err = write_new_file(tmp, bytes); err != 0) {
    if (err != EEXIST) fs::remove(tmp, ec);
    return fail(fmt::format("{}: {}", tmp.string(), why(err)));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    auto err = why(errno);
    fs::remove(tmp, ec);
    return fail(fmt::format("{}: {}", path.string(), err));
  }
  if (auto s = sync_folder(folder); !s)
    return fail(fmt::format("{}: {}", folder.string(), s.error()));
  return {};
}

Result<void> write_shared(const fs::path& path, std::string_view bytes) {
  auto dir = Dir::open(path.parent_path());
  if (!dir) return fail(fmt::format("{}: {}", path.parent_path().string(), dir.error().message()));
  if (auto done = dir->replace_atomically(path.filename().c_str(), bytes, 0600); !done)
    return fail(fmt::format("{}: {}", path.string(), done.error()));
  return {};
}

Result<fs::path> keep_damaged(const fs::path& path, std::string_view bytes,
                              std::string_view bak_extension) {
  fs::path first = path;
  first.replace_extension(std::string(bak_extension));
  // A text kept already (the same damaged file at the next start) is not kept twice.
  if (auto same = kept_already(first, bytes)) return *same;
  if (write_new_file(first, bytes) == 0) {
    (void)sync_folder(path.parent_path());
    return first;
  }
  // The one-time backup exists already: keep this text too, under a name of its own.
  auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  for (int n = 0; n < 1000; ++n) {
    fs::path other = path;
    other.replace_extension(fmt::format("{}-{}{}", bak_extension, stamp,
                                        n == 0 ? std::string() : fmt::format("-{}", n)));
    int err = write_new_file(other, bytes);
    if (err == 0) {
      (void)sync_folder(path.parent_path());
      return other;
    }
    if (err != EEXIST) break;  // the folder refuses new files: no other name helps
  }
  return fail(fmt::format("{}: no se pudo guardar una copia", path.string()));
}

std::string damaged_file_notice(std::string_view file, std::string_view instead,
                                const std::optional<fs::path>& kept) {
  std::string text = "El archivo " + std::string(file) +
                     " estaba dañado y no se pudo leer: " + std::string(instead) + ". ";
  if (kept)
    text += "Se guardó una copia en " + kept->string() + ".";
  else
    text += "No se pudo copiar aparte, así que no se sobrescribe hasta el próximo inicio.";
  return text;
}

Result<fs::path> move_aside(const fs::path& path, std::string_view bak_extension) {
  for (int n = 0; n < 1000; ++n) {
    auto aside = path;
    aside.replace_extension(n == 0 ? std::string(bak_extension)
                                   : fmt::format("{}-{}", bak_extension, n));
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      (void)sync_folder(path.parent_path());
      return aside;
    }
    if (errno != EEXIST) return fail(fmt::format("{}: {}", path.string(), why(errno)));
  }
  return fail(fmt::format("{}: no se pudo apartar", path.string()));
}

}  // namespace tevask::host
