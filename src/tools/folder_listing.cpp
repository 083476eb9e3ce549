/*
 * Lists one folder by walking a single level of it and sorting what was found. The walk yields the
 * folder itself first, which can refuse the whole request, and then its entries, which become rows
 * or add to the omitted count. Each row is collected beside a lower-cased key that serves the sort
 * alone and is dropped before the result is returned.
 */
#include "tools/folder_listing.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/json_record.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "host/os_error.hpp"
#include "host/tree_walk.hpp"
#include "tools/path_text.hpp"

namespace tevask::tools {
namespace {

using json::written;
constexpr std::array<json::Field<FolderListingEntry>, 4> kEntryFields{{
    written<&FolderListingEntry::name>("name"),
    written<&FolderListingEntry::directory>("directory"),
    written<&FolderListingEntry::size>("size"),
    written<&FolderListingEntry::link>("link"),
}};
constexpr std::array<json::Field<FolderListing>, 4> kListingFields{{
    written<&FolderListing::path>("path"),
    written<&FolderListing::parent>("parent"),
    written<&FolderListing::entries>("entries"),
    written<&FolderListing::omitted>("omitted"),
}};

}  // namespace

void write(json::Writer& w, const FolderListingEntry& e) {
  json::write_record(w, e, kEntryFields);
}
void write(json::Writer& w, const FolderListing& l) {
  json::write_record(w, l, kListingFields);
}

Result<FolderListing> list_folder(const std::string& path, std::size_t max_entries) {
  if (!path.starts_with('/')) return fail("Selecciona una ruta absoluta.");
  FolderListing listing;
  listing.path = path;
  listing.parent = parent_text(path);
  using Type = host::WalkEntry::Type;
  host::TreeWalk walk(path);
  // This first item is the folder itself: a plain file here gives ENOTDIR, and a walk without
  // items gives ENOENT.
  auto root = walk.next();
  int refusal = 0;
  if (!root || root->type == Type::Error)
    refusal = root ? root->error : ENOENT;
  else if (root->type != Type::Directory)
    refusal = ENOTDIR;
  std::vector<std::pair<std::string, FolderListingEntry>> keyed;
  bool first = true;
  while (refusal == 0) {
    auto e = walk.next();
    if (!e) break;
    // The flag is cleared by the first item whatever its type, so an error met later is counted as
    // omitted and does not refuse the listing.
    if (std::exchange(first, false) && e->type == Type::Error && e->depth == 0) {
      // The folder itself could not be opened for listing.
      refusal = e->error;
      break;
    }
    // Must come before the omission test: a directory that is left out may not be descended into
    // either.
    if (e->type == Type::Directory) walk.skip_children();
    // Past the limit the walk goes on just to count: with `max_entries` 2 and five readable
    // entries, three are omitted. Sorting comes later, so the walk's order decides which ones are
    // kept.
    if (e->type == Type::Error || !utf8::is_valid(e->name()) || keyed.size() >= max_entries) {
      ++listing.omitted;
      continue;
    }
    FolderListingEntry entry;
    entry.name = std::string(e->name());
    entry.link = e->type == Type::Link;
    entry.directory = e->type == Type::Directory;
    entry.size = e->type == Type::File ? e->size : 0;
    keyed.emplace_back(text::to_lower(entry.name), std::move(entry));
  }
  if (refusal != 0) return fail("No se pudo leer la carpeta: " + host::os_error(refusal));
  // Folders first, then by the lower-cased name's bytes; equal keys keep the listing's order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    // When exactly one of the two is a directory, the flag of `a` is also the answer to whether
    // `a` goes first.
    if (a.second.directory != b.second.directory) return a.second.directory;
    return a.first < b.first;
  });
  listing.entries.reserve(keyed.size());
  for (auto& [key, entry] : keyed) listing.entries.push_back(std::move(entry));
  return listing;
}

}  // namespace tevask::tools
