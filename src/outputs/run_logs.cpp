/*
 * Keeps the output of each command run in a log file and looks after the folder of those files.
 * append_output_log finds the run's LogWriter in a map keyed by activity id, or creates the file
 * and its writer with the first chunk; the writer gathers small chunks in a buffer and stops at
 * the cap. Closing takes the writer out of the map first and does the file work after the map's
 * lock is released. The clean-up methods work from the folder's listing and tie a file to its
 * activity through log_owner, so file names must keep the form made here.
 */
#include "outputs/run_logs.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/json_record.hpp"
#include "base/utf8.hpp"
#include "host/dir.hpp"
#include "host/file_probe.hpp"
#include "host/files.hpp"

namespace tevask::outputs {
namespace fs = std::filesystem;

namespace {

std::string plain_name(std::string_view id, std::uint64_t run_started) {
  return fmt::format("{}-{}.log", id, run_started);
}

// The number follows "_" and not "-", because log_owner cuts at the last "-": "build-17_2.log"
// still belongs to "build".
std::string numbered_name(std::string_view id, std::uint64_t run_started, int n) {
  return fmt::format("{}-{}_{}.log", id, run_started, n);
}

// The error is dropped; an empty Fd is the caller's sign to try the next name.
host::Fd create_new(const fs::path& path) {
  auto fd = host::create_new(path);
  return fd ? std::move(*fd) : host::Fd();
}

}  // namespace

// The open log of one run. Its lock is held only while its file is written.
class LogWriter {
 public:
  LogWriter(host::Fd fd, std::string file_name, std::uint64_t run_start)
      : name(std::move(file_name)), run_started(run_start), fd_(std::move(fd)) {
    buffer_.reserve(kBufferBytes);
  }
  ~LogWriter() { close(); }
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  void append(std::string_view text) {
    std::lock_guard lock(mutex_);
    // Once capped, even a chunk small enough to fit is dropped, so nothing follows the marker.
    if (!fd_ || capped_) return;
    // With 52,428,000 bytes written, a chunk of 800 still fits exactly; one of 801 is left out
    // whole and the marker takes its place.
    if (written_ + text.size() <= kLogCap) {
      if (buffered(text)) written_ += text.size();
      return;
    }
    // A chunk is never split: whole chunks up to the cap, then the marker.
    (void)buffered(kCapMarker);
    (void)flush_locked();
    capped_ = true;
  }

  void flush() {
    std::lock_guard lock(mutex_);
    (void)flush_locked();
  }

  void close() {
    std::lock_guard lock(mutex_);
    if (!fd_) return;
    (void)flush_locked();
    // Closing can itself report a lost write, so it counts towards failed_ like any other write.
    if (!fd_.close()) failed_ = true;
  }

  // Some of the output never reached the file (a full disk): the log is not the run's output.
  [[nodiscard]] bool failed() {
    std::lock_guard lock(mutex_);
    return failed_;
  }

  const std::string name;
  const std::uint64_t run_started;

 private:
  // The caller holds mutex_. With 8,000 bytes waiting, a chunk of 500 would pass 8,192, so the
  // buffer is written out first and the chunk starts a new one. That flush also keeps the order
  // when a large chunk goes straight to the file.
  bool buffered(std::string_view text) {
    if (buffer_.size() + text.size() <= kBufferBytes) {
      buffer_.append(text);
      return true;
    }
    bool ok = flush_locked();
    if (text.size() >= kBufferBytes) {
      bool whole = host::write_all(fd_.get(), text).has_value();
      failed_ = failed_ || !whole;
      return whole && ok;
    }
    buffer_.append(text);
    return ok;
  }

  bool flush_locked() {
    if (!fd_ || buffer_.empty()) return true;
    bool ok = host::write_all(fd_.get(), buffer_).has_value();
    // The buffer is emptied even after a failed write, so memory stays bounded on a full disk;
    // failed_ then remembers the loss for good.
    buffer_.clear();
    failed_ = failed_ || !ok;
    return ok;
  }

  std::mutex mutex_;
  host::Fd fd_;
  std::string buffer_;
  std::uint64_t written_ = 0;
  bool capped_ = false;
  bool failed_ = false;
};

namespace {

constexpr std::array<json::Field<OutputMatch>, 4> kMatchFields{{
    json::written<&OutputMatch::id>("id"),
    json::written<&OutputMatch::run>("run"),
    json::written<&OutputMatch::line>("line"),
    json::written<&OutputMatch::text>("text"),
}};

}  // namespace

void write(json::Writer& w, const OutputMatch& match) {
  json::write_record(w, match, kMatchFields);
}

Json to_json(const OutputMatch& match) {
  return json::to_tree(match);
}

std::optional<std::string_view> log_owner(std::string_view file_name) {
  if (!file_name.ends_with(".log")) return std::nullopt;
  auto stem = file_name.substr(0, file_name.size() - 4);
  // The start time is a plain number without "-", so the last dash ends the id even when the id
  // has dashes: "a-b-17.log" gives "a-b".
  auto dash = stem.rfind('-');
  if (dash == std::string_view::npos) return std::nullopt;
  return stem.substr(0, dash);
}

Outputs::~Outputs() = default;

void Outputs::set_folder(fs::path folder) {
  *folder_path_.lock() = std::move(folder);
}

std::optional<fs::path> Outputs::folder() {
  return *folder_path_.lock();
}

std::shared_ptr<LogWriter> Outputs::find(std::string_view activity_id) {
  auto map = writers_.lock();
  auto it = map->find(activity_id);
  // The shared pointer keeps the writer alive after the map is unlocked, even if another thread
  // takes it out meanwhile.
  return it == map->end() ? nullptr : it->second;
}

bool Outputs::has_output_log(std::string_view activity_id, std::uint64_t run_started) {
  auto writer = find(activity_id);
  return writer && writer->run_started == run_started;
}

std::shared_ptr<LogWriter> Outputs::take(std::string_view activity_id) {
  auto map = writers_.lock();
  auto it = map->find(activity_id);
  if (it == map->end()) return nullptr;
  auto writer = std::move(it->second);
  map->erase(it);
  return writer;
}

std::optional<std::string> Outputs::append_output_log(std::string_view activity_id,
                                                      std::uint64_t run_started,
                                                      std::string_view text) {
  // Every chunk but a run's first finds its writer; no writer exists without the folder.
  if (auto writer = find(activity_id); writer && writer->run_started == run_started) {
    writer->append(text);
    return std::nullopt;
  }
  auto dir = folder();
  if (!dir) return std::nullopt;

  std::string name = plain_name(activity_id, run_started);
  host::Fd fd = create_new(*dir / name);
  bool created = bool(fd);
  // A creation that fails moves on to the next name: "a-17.log", then "a-17_1.log", up to
  // "a-17_999.log". If all of them fail, the output is added to the plain name's file.
  for (int n = 1; !fd && n <= kNumberedNames; ++n) {
    name = numbered_name(activity_id, run_started, n);
    fd = create_new(*dir / name);
    created = bool(fd);
  }
  if (!fd) {
    name = plain_name(activity_id, run_started);
    auto appended = host::open_for_append(*dir / name);
    if (appended) fd = std::move(*appended);
  }
  if (!fd) return std::nullopt;  // the next chunk tries again

  auto fresh = std::make_shared<LogWriter>(std::move(fd), name, run_started);
  std::shared_ptr<LogWriter> replaced;
  std::shared_ptr<LogWriter> writer = fresh;
  {
    // The file was opened without the map's lock, so the slot must be looked at again here. Two
    // threads with the first chunk of one run can both arrive with a file, and only one writer may
    // stay.
    auto map = writers_.lock();
    auto& slot = (*map)[std::string(activity_id)];
    if (slot && slot->run_started == run_started) {
      writer = slot;  // another chunk of the same run got there first
    } else {
      // A writer left from another run of the same activity gives up its slot and is closed below,
      // once the map is unlocked.
      replaced = std::move(slot);
      slot = fresh;
    }
  }
  if (writer != fresh) {
    fresh->close();
    // Only a file created by this call is removed; one opened for appending holds earlier output
    // and must stay.
    if (created) (void)host::remove_file(*dir / name);
    writer->append(text);
    return std::nullopt;
  }
  if (replaced) replaced->close();
  writer->append(text);
  return name;
}

std::optional<std::string> Outputs::close_output_log(std::string_view activity_id) {
  auto writer = take(activity_id);
  if (!writer) return std::nullopt;
  writer->close();
  // Asked only after close(), because the last flush and the closing itself can still fail.
  if (!writer->failed()) return std::nullopt;
  // Half a log would pass for the run's whole output.
  if (auto dir = folder()) ::unlink((*dir / writer->name).c_str());
  std::fprintf(stderr, "tevask: the output log %s could not be written; it was removed\n",
               writer->name.c_str());
  return writer->name;
}

void Outputs::flush_output_log(std::string_view activity_id) {
  if (auto writer = find(activity_id)) writer->flush();
}

void Outputs::close_all() {
  WriterMap all;
  {
    // The map is locked just for the swap, so other threads do not wait for the disk while the
    // files are closed.
    auto map = writers_.lock();
    all.swap(*map);
  }
  for (auto& [id, writer] : all) writer->close();
}

std::vector<std::string> Outputs::open_log_names() {
  std::vector<std::string> names;
  auto map = writers_.lock();
  for (const auto& [id, writer] : *map) names.push_back(writer->name);
  return names;
}

void Outputs::forget_outputs(std::string_view activity_id) {
  // The writer goes first, so that its buffered text is not written to a file already deleted.
  close_output_log(activity_id);
  auto dir = folder();
  if (!dir) return;
  auto files = list_output_files(*dir);
  if (!files) return;
  for (const auto& f : *files) {
    auto owner = log_owner(f.file_name);
    // The whole id must match: forgetting "a" leaves "a-b-17.log" alone, as its owner is "a-b".
    if (owner && *owner == activity_id) (void)host::remove_file(f.file_path);
  }
}

std::optional<fs::path> Outputs::output_log_path(std::string_view name) {
  // Without separators and without "..", the joined path stays directly in the folder. The test is
  // on the text alone, so a name such as "a..b.log" is refused too.
  if (name.find_first_of("/\\") != std::string_view::npos ||
      name.find("..") != std::string_view::npos)
    return std::nullopt;
  auto dir = folder();
  if (!dir) return std::nullopt;
  auto path = *dir / std::string(name);
  if (!host::is_regular_file(path.string())) return std::nullopt;
  return path;
}

void Outputs::prune_outputs(std::uint64_t cap) {
  auto dir = folder();
  if (!dir) return;
  auto files = list_output_files(*dir);
  if (!files) return;
  std::uint64_t sum = 0;
  for (const auto& f : *files) sum += f.file_size;
  if (sum <= cap) return;
  // Oldest first. With a cap of 100 and files of 60, 50 and 30 from old to new, the sum is 140;
  // deleting the 60 leaves 80 and the loop stops.
  std::stable_sort(files->begin(), files->end(), [](const OutputFile& a, const OutputFile& b) {
    return a.last_write < b.last_write;
  });
  auto open = open_log_names();
  for (const auto& f : *files) {
    if (sum <= cap) break;
    // An open log counts in the sum but is passed over, so the folder can stay above the cap while
    // runs are writing.
    if (std::find(open.begin(), open.end(), f.file_name) != open.end()) continue;
    if (!host::remove_file(f.file_path)) continue;
    // The sum is unsigned; min keeps it from wrapping below zero. A file that could not be removed
    // never gets here and still counts.
    sum -= std::min(sum, f.file_size);
  }
}

void Outputs::delete_orphan_logs(const std::unordered_set<std::string>& ids) {
  auto dir = folder();
  if (!dir) return;
  auto listing = host::Dir::open(*dir);
  if (!listing) return;
  while (true) {
    auto entry = listing->next();
    if (!entry || !*entry) break;
    auto owner = log_owner((*entry)->name);
    // Files whose names do not have the form of a log are left alone, whatever `ids` holds.
    if (!owner || ids.contains(std::string(*owner))) continue;
    (void)listing->remove((*entry)->name);
  }
}

Result<std::vector<OutputFile>> list_output_files(const fs::path& folder) {
  auto listing = host::Dir::open(folder);
  if (!listing) return fail(listing.error().message());
  std::vector<OutputFile> files;
  while (true) {
    auto entry = listing->next();
    if (!entry || !*entry) break;
    std::string_view name = (*entry)->name;
    auto st = listing->stat((*entry)->name);
    if (!st || st->type == host::EntryType::Directory || st->type == host::EntryType::Link)
      continue;
    OutputFile f;
    // The name is repaired to valid UTF-8 for use as text, while the path keeps the raw bytes so
    // that the file can still be opened or removed.
    f.file_name = utf8::make_valid(name);
    f.file_path = folder / std::string(name);
    f.file_size = st->size;
    f.last_write = st->modified_ns;
    files.push_back(std::move(f));
  }
  return files;
}

}  // namespace tevask::outputs
