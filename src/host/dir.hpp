// Folders held open by descriptor, and the operations on entries made relative to one: a name
// is looked up in the folder that was opened, never again through a path that another program
// may have changed since. With the few path operations below for callers that hold only a path,
// this is where folders, entries and their kinds meet the system.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.hpp"
#include "host/files.hpp"

namespace tevask::host {

// What the system said when a call failed; `message()` is its text.
template <class T>
using SysResult = std::expected<T, std::error_code>;

enum class EntryType : std::uint8_t { Unknown, File, Directory, Link, Other };

struct FileStat {
  EntryType type = EntryType::Other;
  std::uint64_t size = 0;
  std::uint32_t permissions = 0;  // the mode's permission bits
  bool mine = false;              // owned by this process's user
  std::int64_t modified_ns = 0;   // since the epoch
  std::uint64_t links = 1;        // names the file has (hard links)
};

struct DirEntry {
  const char* name = nullptr;           // valid until the next entry is read
  EntryType type = EntryType::Unknown;  // Unknown when the file system does not tell
};

class Dir {
 public:
  Dir() = default;
  Dir(Dir&& other) noexcept;
  Dir& operator=(Dir&& other) noexcept;
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  ~Dir();

  // `Links::Refuse`: the last component may not be a symbolic link.
  [[nodiscard]] static SysResult<Dir> open(const std::filesystem::path& path,
                                           Links links = Links::Follow);

  // A folder inside this one by its name, never through a link.
  [[nodiscard]] SysResult<Dir> open_dir(const char* name) const;
  // Each component of `relative` in turn, never through a link: what was checked by name is
  // what gets opened, or nothing is.
  [[nodiscard]] SysResult<Dir> open_path(const std::filesystem::path& relative) const;

  // The next entry but "." and "..", none at the end. A listing that fails part-way gives its
  // error once; the next call ends it.
  [[nodiscard]] SysResult<std::optional<DirEntry>> next();

  // The entry itself: a link is never followed.
  [[nodiscard]] SysResult<FileStat> stat(const char* name) const;
  // For reading, never through a link, and never waiting on a FIFO or a device put where a file
  // was (the descriptor is non-blocking, which a regular file ignores).
  [[nodiscard]] SysResult<Fd> open_for_reading(const char* name) const;
  // A file that must not exist yet, for writing, never through a link.
  [[nodiscard]] SysResult<Fd> create(const char* name, std::uint32_t permissions = 0600) const;
  [[nodiscard]] SysResult<void> remove(const char* name) const;

  // Gives `name` the text `bytes` whole, or leaves it as it was: the text goes to a new hidden
  // sibling (`permissions`, a name no other writer holds) and is flushed to disk; then
  // `before_replace`, when given, may still refuse with its own error; only then does a rename
  // make the sibling the file, and the folder is flushed so that the rename survives a power
  // cut. At every moment the file is the old text or the new one, and the sibling never
  // outlives a failure.
  [[nodiscard]] Result<void> replace_atomically(
      const char* name, std::string_view bytes, std::uint32_t permissions,
      const std::function<Result<void>()>& before_replace = {}) const;

  // Whether the folder lies on a network or a user-space file system, whose listing may hang.
  [[nodiscard]] bool remote() const;

  [[nodiscard]] explicit operator bool() const { return fd_ >= 0; }

 private:
  explicit Dir(int fd) : fd_(fd) {}

  int fd_ = -1;
  void* listing_ = nullptr;  // the system's listing over `fd_`, made by the first `next`
  bool listing_failed_ = false;
};

// The entry a path names; `Links::Refuse` looks at a link itself instead of its target.
[[nodiscard]] SysResult<FileStat> stat_path(const std::filesystem::path& path, Links links);
[[nodiscard]] SysResult<FileStat> stat_fd(const Fd& fd);
// What a symbolic link points to, as written in it.
[[nodiscard]] SysResult<std::string> read_link(const std::filesystem::path& path);
// As `Dir::open_for_reading`, for a path whose last component is never followed as a link.
[[nodiscard]] SysResult<Fd> open_for_reading(const std::filesystem::path& path);
// For writing from its start, created (0600) or emptied, never through a link.
[[nodiscard]] SysResult<Fd> open_for_writing(const std::filesystem::path& path);
// For appending, created (0600) when missing, never through a link.
[[nodiscard]] SysResult<Fd> open_for_append(const std::filesystem::path& path);
[[nodiscard]] SysResult<void> remove_file(const std::filesystem::path& path);
// Creates the folder (0700) when missing; an existing entry of that name is no error.
[[nodiscard]] SysResult<void> make_dir(const std::filesystem::path& path);
[[nodiscard]] SysResult<void> set_permissions(const std::filesystem::path& path,
                                              std::uint32_t permissions);
// Whether this process may run the file.
[[nodiscard]] bool executable(const std::filesystem::path& path);

}  // namespace tevask::host
