// Saving a data file so a crash or power cut leaves either the old file or the new one, never a
// missing or partial one; and keeping a damaged file's text before anything replaces it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tevask {

// The sibling a save writes first: the file's extension replaced by "json.tmp".
[[nodiscard]] std::filesystem::path temp_sibling(const std::filesystem::path& path);

// Creates the parent folder (0700), writes `bytes` to the temporary sibling (0600), flushes it
// to disk, renames it over `path` and flushes the folder. On failure the old file is intact and
// the temporary sibling is removed; the error names the file and the system's reason.
[[nodiscard]] Result<void> write_atomic(const std::filesystem::path& path, std::string_view bytes);

// Keeps the bytes of a damaged file: in `<name>.bak` (the file's extension replaced by
// `bak_extension`) when that does not exist yet, otherwise in a further backup with a unique
// name, so no damaged text is ever lost. Gives the path written.
[[nodiscard]] Result<std::filesystem::path> keep_damaged(const std::filesystem::path& path,
                                                         std::string_view bytes,
                                                         std::string_view bak_extension);

// Reads a whole file; distinguishes "absent" (an empty optional) from an error.
[[nodiscard]] Result<std::optional<std::string>> read_file(const std::filesystem::path& path);

}  // namespace tevask
