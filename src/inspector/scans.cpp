/*
 * Carries out the three file scans on top of TreeWalk. scan_folder gathers the path and size of
 * regular files or, in modules mode, adds rows for node_modules folders; the duplicate and compare
 * scans then hash only files whose sizes agree. One ScanContext runs through it all, so entries,
 * time and bytes read count against shared limits. A failed checkpoint or hash ends the whole
 * scan, while an entry the walk cannot read is only counted as omitted.
 */
#include "inspector/scans.hpp"

#include <algorithm>
#include <array>
#include <ctime>

#include "base/utf8.hpp"
#include "host/file_probe.hpp"
#include "host/tree_walk.hpp"

namespace tevask::inspector {
namespace {

using Type = host::WalkEntry::Type;
constexpr std::size_t kChunk = 65536;
constexpr std::int64_t kDay = 86'400;

// For display only: file names may be any bytes, and repairing them can change them, so files are
// opened by the original path.
std::string text_of(std::string_view path) {
  return utf8::make_valid(path);
}

}  // namespace

std::string full_path(const std::string& folder, const std::string& relative) {
  // Keeps the root folder right: "/" and "etc" give "/etc", not "//etc".
  if (folder.ends_with('/')) return folder + relative;
  return folder + "/" + relative;
}

Result<FileSizeMap> scan_folder(const std::string& folder, bool modules, ScanContext& ctx,
                                InspectionResult& result) {
  FileSizeMap files;
  host::TreeWalk walk(folder);
  while (auto item = walk.next()) {
    ++ctx.visited;
    if (auto go_on = scan_checkpoint(ctx); !go_on) return fail(std::move(go_on.error()));
    if (item->type == Type::Error) {
      ++result.omitted;
      continue;
    }
    // The root is no item of its own. The error check comes first, so an unreadable root still
    // counts as omitted.
    if (item->depth == 0) continue;
    // Links are never followed; FIFOs, sockets and devices are no files to compare.
    if (item->type == Type::Link || item->type == Type::Other) {
      ++result.omitted;
      continue;
    }
    if (!modules) {
      if (item->type == Type::File) files.emplace(item->relative, item->size);
      continue;
    }
    if (item->type != Type::Directory || item->name() != "node_modules") continue;
    // The inner walk below covers this folder instead, so a node_modules nested inside it adds to
    // this total and gets no row.
    walk.skip_children();
    std::int64_t age = static_cast<std::int64_t>(std::time(nullptr)) - item->modified;
    auto path = full_path(folder, item->relative);
    // A time in the future gives a negative age, which the unsigned cast below would turn into an
    // enormous number of days. The path must be valid text because it goes into the row
    // unrepaired.
    if (age < 0 || !utf8::is_valid(path)) {
      ++result.omitted;
      continue;
    }
    auto inner = scan_folder(path, false, ctx, result);
    if (!inner) return fail(std::move(inner.error()));
    std::uint64_t total = 0;
    for (const auto& [relative, size] : *inner) total += size;
    // Whole days, rounded down: an age of 200,000 seconds gives 2.
    if (add_row(result, path, path, "Último cambio en el directorio",
                static_cast<std::uint64_t>(age / kDay)))
      result.rows.back().bytes = total;
  }
  return files;
}

Result<host::Digest> hash_file(const std::string& path, ScanContext& ctx) {
  // Never through a link and never a FIFO or device, even one swapped in since the walk.
  auto fd = host::open_regular(path, host::Links::Refuse);
  if (!fd) return fail(std::move(fd.error()));
  host::Sha256 digest;
  std::array<char, kChunk> buf;
  while (true) {
    // Checked before each chunk, so cancelling takes effect in the middle of a large file.
    if (auto go_on = scan_checkpoint(ctx); !go_on) return fail(std::move(go_on.error()));
    auto got = host::read_chunk(*fd, buf);
    if (!got) return fail(std::move(got.error()));
    if (*got == 0) break;
    // Tested before the subtraction, so the unsigned budget cannot wrap. A chunk that uses up
    // exactly what is left still passes.
    if (*got > ctx.budget_left)
      return fail("Se alcanzó el límite de lectura de 2 GB. Prueba en una subcarpeta.");
    ctx.budget_left -= *got;
    digest.update(std::string_view(buf.data(), *got));
  }
  return digest.finish();
}

Result<void> scan_modules(const std::string& folder, ScanContext& ctx, InspectionResult& result) {
  auto walked = scan_folder(folder, true, ctx, result);
  if (!walked) return fail(std::move(walked.error()));
  // Longest unchanged first; folders of equal age keep the order of the walk.
  std::stable_sort(
      result.rows.begin(), result.rows.end(),
      [](const InspectionRow& a, const InspectionRow& b) { return a.value > b.value; });
  return {};
}

Result<void> scan_duplicates(const std::string& folder, ScanContext& ctx,
                             InspectionResult& result) {
  auto files = scan_folder(folder, false, ctx, result);
  if (!files) return fail(std::move(files.error()));
  // The pointers aim at keys inside `files`, which must stay unaltered while the groups are in
  // use.
  std::map<std::uint64_t, std::vector<const std::string*>> by_size;
  for (const auto& [relative, size] : *files) by_size[size].push_back(&relative);
  // Largest sizes first, so they get the rows and the read budget before smaller files do.
  for (auto group = by_size.rbegin(); group != by_size.rend(); ++group) {
    // A size that occurs once cannot have a duplicate, so that file is never read.
    if (group->second.size() < 2) continue;
    std::map<host::Digest, std::string> first_seen;
    for (const std::string* relative : group->second) {
      auto digest = hash_file(full_path(folder, *relative), ctx);
      if (!digest) return fail(std::move(digest.error()));
      // The first file with a digest gets no row and becomes the reference. If a, b and c are
      // equal and read in that order, b and c each get a row naming a.
      auto [it, fresh] = first_seen.try_emplace(*digest, text_of(*relative));
      if (fresh) continue;
      add_row(result, text_of(full_path(folder, *relative)), text_of(*relative),
              "Igual a " + it->second, group->first);
    }
  }
  return {};
}

Result<void> scan_compare(const std::string& folder, const std::optional<std::string>& other,
                          ScanContext& ctx, InspectionResult& result) {
  auto first = scan_folder(folder, false, ctx, result);
  if (!first) return fail(std::move(first.error()));
  if (!other) return fail("Elige la segunda carpeta.");
  if (!valid_folder(*other)) return fail("Revisa la segunda carpeta.");
  auto second = scan_folder(*other, false, ctx, result);
  if (!second) return fail(std::move(second.error()));
  for (const auto& [relative, size] : *first) {
    std::string detail;
    if (auto there = second->find(relative); there == second->end()) {
      detail = "Solo en la primera";
    } else {
      // Copied before erase invalidates the iterator. Erasing each match leaves in `second` only
      // the files that the first folder lacks, which the last loop reports.
      auto other_size = there->second;
      second->erase(there);
      if (size != other_size) {
        detail = "Tamaño distinto";
      } else {
        auto mine = hash_file(full_path(folder, relative), ctx);
        if (!mine) return fail(std::move(mine.error()));
        auto theirs = hash_file(full_path(*other, relative), ctx);
        if (!theirs) return fail(std::move(theirs.error()));
        // Identical files give no row, so an empty list with nothing omitted means that the files
        // found match.
        if (*mine == *theirs) continue;
        detail = "Contenido distinto";
      }
    }
    add_row(result, text_of(full_path(folder, relative)), text_of(relative), std::move(detail),
            size);
  }
  for (const auto& [relative, size] : *second)
    add_row(result, text_of(full_path(*other, relative)), text_of(relative), "Solo en la segunda",
            size);
  return {};
}

}  // namespace tevask::inspector
