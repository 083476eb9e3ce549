// The files view's listing: one folder's entries, folders first, with what could not be shown
// counted instead of failing the listing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.hpp"
#include "base/result.hpp"

namespace tevask::tools {

// Past this many entries the rest is counted as omitted, so a huge folder cannot fill memory.
inline constexpr std::size_t kMaxListedEntries = 100'000;

struct FolderListingEntry {
  std::string name;
  bool directory = false;
  std::uint64_t size = 0;
  bool link = false;
};

struct FolderListing {
  std::string path;
  std::optional<std::string> parent;
  std::vector<FolderListingEntry> entries;
  std::uint64_t omitted = 0;
};

void write(json::Writer& w, const FolderListingEntry& e);
void write(json::Writer& w, const FolderListing& l);

// "Selecciona una ruta absoluta." for a path not starting with "/"; "No se pudo leer la carpeta:
// " and the system's text when the folder cannot be listed. Reads the disk.
[[nodiscard]] Result<FolderListing> list_folder(const std::string& path,
                                                std::size_t max_entries = kMaxListedEntries);

}  // namespace tevask::tools
