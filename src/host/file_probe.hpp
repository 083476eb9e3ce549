// What a path names, asked without ever opening something that is not a regular file: FIFOs,
// sockets and devices can block or act on an open, so only the kinds below are told apart and
// only regular files are ever opened for reading.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/result.hpp"
#include "host/files.hpp"

namespace tevask::host {

enum class FileKind : std::uint8_t { Directory, Regular, Link, Other };

struct FileInfo {
  FileKind kind = FileKind::Other;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // last change of the content, seconds since 1970
};

// The path's own kind (a link is a link) or, following links, what it leads to. The error is the
// system's text ("… (os error N)"); `missing` tells a path that does not exist apart.
struct ProbeError {
  bool missing = false;  // ENOENT or ENOTDIR: the path or a folder on its way is not there
  std::string text;
};
[[nodiscard]] std::expected<FileInfo, ProbeError> probe(const std::string& path, Links links);

// Whether the path exists, asked by opening it without any access right (links followed):
// opened is true, missing is false, anything else is the system's text.
[[nodiscard]] Result<bool> path_exists(const std::string& path);

// Whether the path leads to a folder (links followed).
[[nodiscard]] bool is_directory(const std::string& path);

// Opens a regular file for reading without blocking on the open, never through a final link
// when `links` refuses one; anything else is refused before a byte is read. The error is the
// system's text, or `not_regular`'s sentence for a file of another kind.
[[nodiscard]] Result<Fd> open_regular(const std::string& path, Links links);
inline constexpr std::string_view kNotRegular = "No es un archivo normal.";

// One read of an open file, repeated on EINTR: 0 at its end; the error is the system's text.
[[nodiscard]] Result<std::size_t> read_chunk(const Fd& fd, std::span<char> into);

// Reads a regular file whole when it holds at most `max_bytes`; `too_large` says when it holds
// more, and nothing is read then.
struct SmallFile {
  std::string bytes;
  bool too_large = false;
};
[[nodiscard]] Result<SmallFile> read_regular(const std::string& path, Links links,
                                             std::uint64_t max_bytes);

}  // namespace tevask::host
