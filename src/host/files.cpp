#include "host/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

namespace tevask {
namespace fs = std::filesystem;

namespace {

std::string why(int err) {
  return std::strerror(err);
}

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    auto n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(why(errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> sync_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(why(errno));
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) return fail(why(err));
  return {};
}

// Writes a new file that must not exist yet (O_EXCL), durably.
Result<void> write_new(const fs::path& path, std::string_view bytes, bool exclusive) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
  int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) return fail(why(errno));
  auto written = write_all(fd, bytes);
  if (written && ::fsync(fd) != 0) written = fail(why(errno));
  if (::close(fd) != 0 && written) written = fail(why(errno));
  return written;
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
    auto text = read_file(it->path());
    if (text && text->has_value() && **text == bytes) return it->path();
  }
  return std::nullopt;
}

}  // namespace

fs::path temp_sibling(const fs::path& path) {
  fs::path tmp = path;
  tmp.replace_extension("json.tmp");
  return tmp;
}

Result<void> write_atomic(const fs::path& path, std::string_view bytes) {
  auto folder = path.parent_path();
  std::error_code ec;
  if (!folder.empty() && !fs::exists(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec) return fail(fmt::format("{}: {}", folder.string(), ec.message()));
    ::chmod(folder.c_str(), 0700);
  }
  auto tmp = temp_sibling(path);
  if (auto w = write_new(tmp, bytes, false); !w) {
    fs::remove(tmp, ec);
    return fail(fmt::format("{}: {}", tmp.string(), w.error()));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    auto err = why(errno);
    fs::remove(tmp, ec);
    return fail(fmt::format("{}: {}", path.string(), err));
  }
  if (auto s = sync_folder(folder.empty() ? fs::path(".") : folder); !s)
    return fail(fmt::format("{}: {}", folder.string(), s.error()));
  return {};
}

Result<fs::path> keep_damaged(const fs::path& path, std::string_view bytes,
                              std::string_view bak_extension) {
  fs::path first = path;
  first.replace_extension(std::string(bak_extension));
  // A text kept already (the same damaged file at the next start) is not kept twice.
  if (auto same = kept_already(first, bytes)) return *same;
  auto written = write_new(first, bytes, true);
  if (written) {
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
    if (write_new(other, bytes, true)) {
      (void)sync_folder(path.parent_path());
      return other;
    }
  }
  return fail(fmt::format("{}: no se pudo guardar una copia", path.string()));
}

Result<std::optional<std::string>> read_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return fail(fmt::format("{}: {}", path.string(), why(errno)));
  }
  std::string out;
  char buf[65536];
  while (true) {
    auto n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      auto err = why(errno);
      ::close(fd);
      return fail(fmt::format("{}: {}", path.string(), err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return std::optional<std::string>{std::move(out)};
}

}  // namespace tevask
