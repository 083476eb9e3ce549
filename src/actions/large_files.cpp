#include "actions/large_files.hpp"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <system_error>

#include "base/utf8.hpp"
#include "host/dir.hpp"

namespace tevask::actions {
namespace {

using activities::DistributionRow;
using activities::FileEntry;
using activities::LargeFilesResult;
using activities::SkippedEntry;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > kMax - a ? kMax : a + b;
}

// A folder still to list, with the distribution total its files add to.
struct Pending {
  std::string path;
  std::uint64_t* total;  // none for the root, whose label is taken when it is listed
};

std::string join(std::string_view folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out.append(folder);
  if (!out.ends_with('/')) out += '/';
  out.append(name);
  return out;
}

FileEntry entry_of(std::uint64_t size, std::string_view path) {
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::string_view parent = slash == std::string_view::npos ? std::string_view{}
                            : slash == 0                    ? path.substr(0, 1)
                                                            : path.substr(0, slash);
  return {utf8::make_valid(name), utf8::make_valid(path), utf8::make_valid(parent), size};
}

// A folder whose path is longer than the system takes in one call, opened one component at a
// time from the root, never through a link.
host::SysResult<host::Dir> open_in_steps(std::string_view root, std::string_view path) {
  auto top = host::Dir::open(std::string(root));
  if (!top) return top;
  return top->open_path(std::string(path.substr(root.size())));
}

std::vector<DistributionRow> distribution_of(const std::map<std::string, std::uint64_t>& totals) {
  // The map gives the labels in byte order; the stable sort keeps it among equal totals.
  std::vector<DistributionRow> rows;
  for (const auto& [label, bytes] : totals)
    if (bytes > 0) rows.push_back({label, bytes});
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.bytes > b.bytes; });
  if (rows.size() >= 7) {
    std::uint64_t rest = 0;
    for (std::size_t i = 5; i < rows.size(); ++i) rest = saturating_add(rest, rows[i].bytes);
    rows.resize(5);
    rows.push_back({std::string(kRestLabel), rest});
  }
  return rows;
}

}  // namespace

std::string skip_reason(int error) {
  if (error == ENOENT) return "Ya no existe";
  if (error == EACCES || error == EPERM) return "Sin permiso de lectura";
  return std::system_category().message(error);
}

bool is_technical_dir(std::string_view name) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::any_of(kTechnicalDirNames.begin(), kTechnicalDirNames.end(), [&](auto technical) {
    return technical.size() == name.size() &&
           std::equal(name.begin(), name.end(), technical.begin(),
                      [&](char a, char b) { return lower(a) == b; });
  });
}

bool path_less(std::string_view a, std::string_view b) {
  // A separator ranks below every byte a name can hold, so comparing bytes with it lowered
  // compares component by component.
  auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c); };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return rank(x) < rank(y); });
}

namespace {

// Orders the heap with the smallest (size, path) on top.
bool later(const std::pair<std::uint64_t, std::string>& a,
           const std::pair<std::uint64_t, std::string>& b) {
  return a.first != b.first ? a.first > b.first : path_less(b.second, a.second);
}

}  // namespace

bool LargestFiles::wants(std::uint64_t size) const {
  return heap_.size() < keep_ || size > heap_.front().first;
}

void LargestFiles::add(std::uint64_t size, std::string path) {
  if (heap_.size() < keep_) {
    heap_.emplace_back(size, std::move(path));
    std::push_heap(heap_.begin(), heap_.end(), later);
    return;
  }
  if (size <= heap_.front().first) return;
  std::pop_heap(heap_.begin(), heap_.end(), later);
  heap_.back() = {size, std::move(path)};
  std::push_heap(heap_.begin(), heap_.end(), later);
}

std::vector<std::pair<std::uint64_t, std::string>> LargestFiles::take_sorted() {
  auto out = std::move(heap_);
  heap_.clear();
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : path_less(a.second, b.second);
  });
  return out;
}

LargeFilesResult scan_large_files(std::string_view root, std::uint32_t limit, bool hide_technical,
                                  const std::atomic<bool>& cancel,
                                  std::chrono::nanoseconds interval,
                                  const ScanProgressFn& progress) {
  const auto start = Clock::now();
  auto last_report = start;
  LargeFilesResult r;
  r.root = utf8::make_valid(root);
  r.limit = limit;
  r.hide_technical = hide_technical;

  LargestFiles largest(limit);
  // Node-based, so the totals the pending folders point at stay where they are.
  std::map<std::string, std::uint64_t> totals;
  std::vector<Pending> stack;
  stack.push_back({std::string(root), nullptr});

  auto skip = [&](std::string_view folder, int error) {
    if (r.skipped.size() < kMaxSkippedEntries)
      r.skipped.push_back({utf8::make_valid(folder), skip_reason(error)});
    ++r.skipped_total;
  };
  auto report = [&](const std::string& folder) {
    auto now = Clock::now();
    if (now - last_report < interval) return;
    last_report = now;
    if (!progress) return;
    progress(activities::Progress{r.scanned_files, r.scanned_dirs, r.skipped_total, r.total_bytes,
                                  utf8::make_valid(folder)});
  };

  while (!stack.empty() && !r.cancelled) {
    Pending folder = std::move(stack.back());
    stack.pop_back();
    if (cancel.load(std::memory_order_relaxed)) {
      r.cancelled = true;
      break;
    }
    const bool is_root = folder.total == nullptr;
    std::uint64_t* total =
        is_root ? &totals.try_emplace(std::string(kRootLabel)).first->second : folder.total;
    ++r.scanned_dirs;
    // The root may be a link the caller chose; a folder met inside the tree was not one when it
    // was listed, and must not have become one since.
    auto dir = host::Dir::open(folder.path, is_root ? host::Links::Follow : host::Links::Refuse);
    if (!dir && dir.error() == std::errc::filename_too_long && !is_root)
      dir = open_in_steps(root, folder.path);
    if (!dir) {
      skip(folder.path, dir.error().value());
      continue;
    }
    while (true) {
      if (cancel.load(std::memory_order_relaxed)) {
        r.cancelled = true;
        break;
      }
      auto e = dir->next();
      if (!e) {
        skip(folder.path, e.error().value());
        break;
      }
      if (!*e) break;
      std::string_view name = (*e)->name;
      auto type = (*e)->type;
      std::uint64_t size = 0;
      // Only a file's size needs the stat; folders and links are known from the listing when
      // the file system gives their type. The stat never follows a link, so nothing but the
      // entry itself is looked at, and no FIFO or device is ever opened.
      if (type == host::EntryType::File || type == host::EntryType::Unknown) {
        auto st = dir->stat((*e)->name);
        if (!st) {
          skip(folder.path, st.error().value());
          continue;
        }
        type = st->type;
        size = st->size;
      }
      if (type == host::EntryType::Link) {
        ++r.symlinks_skipped;
      } else if (type == host::EntryType::Directory) {
        if (hide_technical && is_technical_dir(name)) {
          ++r.hidden_dirs;
        } else {
          std::uint64_t* child_total =
              is_root ? &totals.try_emplace(utf8::make_valid(name) + "/").first->second : total;
          stack.push_back({join(folder.path, name), child_total});
        }
      } else if (type == host::EntryType::File) {
        ++r.scanned_files;
        r.total_bytes = saturating_add(r.total_bytes, size);
        *total = saturating_add(*total, size);
        if (largest.wants(size)) largest.add(size, join(folder.path, name));
      }
      // Any other kind (a FIFO, a socket, a device) is neither a file nor a folder here.
      report(folder.path);
    }
  }

  for (auto& [size, path] : largest.take_sorted()) r.files.push_back(entry_of(size, path));
  r.distribution = distribution_of(totals);
  r.duration_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  return r;
}

}  // namespace tevask::actions
