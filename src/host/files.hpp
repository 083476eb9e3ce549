// The one home of file writing and reading: an owned descriptor, writing all of a text, reading
// a whole file, the atomic save of a data file and keeping a damaged file's text before anything
// replaces it. Every machine-written file goes through these, so the rules below hold once.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"

namespace tevask::host {

// A descriptor closed when its owner goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) reset(std::exchange(o.fd_, -1));
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  void reset(int fd = -1);
  // Gives the descriptor up without closing it.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  // Closes now, giving the system's reason when the close reports a failed write.
  [[nodiscard]] Result<void> close();
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Writes every byte, carrying on after short writes and signals; the error is the system's text.
[[nodiscard]] Result<void> write_all(int fd, std::string_view bytes);

// One read of a descriptor, repeated on EINTR: 0 at the end; the error is the system's text.
[[nodiscard]] Result<std::size_t> read_some(int fd, std::span<char> into);

// Whether the last component of a path may be a symbolic link.
enum class Links { Follow, Refuse };

// Creates a file that must not exist yet (0600), never through a link. The error is the
// system's text; EEXIST means the name is taken.
[[nodiscard]] Result<Fd> create_new(const std::filesystem::path& path);

// Writes `bytes` to a new file (`create_new`) and flushes it to disk.
[[nodiscard]] Result<void> write_new(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole file; "absent" (an empty optional) is not an error. The error names the file.
[[nodiscard]] Result<std::optional<std::string>> read_file(const std::filesystem::path& path,
                                                           Links links = Links::Follow);

// The sibling a save writes first: the file's extension replaced by "json.tmp".
[[nodiscard]] std::filesystem::path temp_sibling(const std::filesystem::path& path);

// Removes the files directly in `folder` whose names `leftover` picks: what a killed run left.
// Links are removed, never followed; folders are left alone. For the start-up.
void remove_leftovers(const std::filesystem::path& folder,
                      const std::function<bool(std::string_view name)>& leftover);

// Removes the temporary siblings of saves that a kill cut short, directly in `folder`, before
// any save runs.
void remove_stale_temp_siblings(const std::filesystem::path& folder);

// Creates the parent folder (0700), writes `bytes` to a fresh temporary sibling (0600, never
// through a link left there), flushes it to disk, renames it over `path` and flushes the
// folder. On failure the old file is intact and the temporary sibling is removed; the error
// names the file and the system's reason, never the content.
[[nodiscard]] Result<void> write_atomic(const std::filesystem::path& path, std::string_view bytes);

// The same replacement for a file that several processes may be writing at once (the shell
// integration scripts, which every running instance writes): each writer goes through a hidden
// sibling of its own, so none removes another's, and the file is 0600.
[[nodiscard]] Result<void> write_shared(const std::filesystem::path& path, std::string_view bytes);

// Keeps the bytes of a damaged file: in `<name>.bak` (the file's extension replaced by
// `bak_extension`) when that does not exist yet, otherwise in a further backup with a unique
// name, so no damaged text is ever lost; a text kept already is not kept twice. Gives the path
// holding the text.
[[nodiscard]] Result<std::filesystem::path> keep_damaged(const std::filesystem::path& path,
                                                         std::string_view bytes,
                                                         std::string_view bak_extension);

// For a file that exists but cannot be read, so its bytes cannot be copied: renames it to the
// first of `<ext>`, `<ext>-1`, `<ext>-2`… (the file's extension replaced) that is not taken.
// Never replaces another file. Gives the new path.
[[nodiscard]] Result<std::filesystem::path> move_aside(const std::filesystem::path& path,
                                                       std::string_view bak_extension);

// The page's sentence for a data file that could not be read at start: the file, what the
// program does instead, and where its text is kept, or that without a copy it is left untouched
// for the run.
[[nodiscard]] std::string damaged_file_notice(std::string_view file, std::string_view instead,
                                              const std::optional<std::filesystem::path>& kept);

}  // namespace tevask::host
