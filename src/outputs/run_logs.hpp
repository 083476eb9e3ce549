// The full output of every command run, one log file per run in the data folder's "outputs":
// at most 50 MB a log, 300 MiB for the folder, the oldest files pruned first, never a file
// that is being written.
//
// Locks: the folder path and the map of writers are never held together, nor during file work;
// each writer has a lock of its own, held only while its file is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/guarded.hpp"
#include "base/json.hpp"
#include "base/json_writer.hpp"

namespace tevask::outputs {

inline constexpr std::uint64_t kLogCap = 52'428'800;
inline constexpr std::uint64_t kFolderCap = 314'572'800;
inline constexpr std::size_t kBufferBytes = 8'192;
inline constexpr int kNumberedNames = 999;
inline constexpr std::string_view kCapMarker = "\n[… salida cortada a 50 MB]\n";

// One file of the folder as its listing reports it.
struct OutputFile {
  std::string file_name;
  std::filesystem::path file_path;
  std::uint64_t file_size = 0;
  std::int64_t last_write = 0;  // nanoseconds since 1970
};

struct OutputMatch {
  std::string id;
  std::uint64_t run = 0;
  std::uint64_t line = 0;
  std::string text;
  bool operator==(const OutputMatch&) const = default;
};
// {id, run, line, text}.
void write(json::Writer& w, const OutputMatch& match);
[[nodiscard]] Json to_json(const OutputMatch& match);

// The activity id a log name belongs to: the part before the last "-" of the name without its
// ".log"; none when the name is not a log name.
[[nodiscard]] std::optional<std::string_view> log_owner(std::string_view file_name);

class LogWriter;

class Outputs {
 public:
  Outputs() = default;
  Outputs(const Outputs&) = delete;
  Outputs& operator=(const Outputs&) = delete;
  ~Outputs();

  // Once, at start-up, after the folder was created.
  void set_folder(std::filesystem::path folder);
  [[nodiscard]] std::optional<std::filesystem::path> folder();

  // Writes one chunk of a run's output. Gives the name of the log it created for the run, if
  // it created one with this chunk.
  std::optional<std::string> append_output_log(std::string_view activity_id,
                                               std::uint64_t run_started, std::string_view text);
  // Whether a log of that run is open: after a chunk that named no new log, false means the
  // log could not be created.
  [[nodiscard]] bool has_output_log(std::string_view activity_id, std::uint64_t run_started);
  // Closes the activity's open log. Gives the name of a log that could not be written whole (a
  // full disk): its file is removed, and no run may name it.
  std::optional<std::string> close_output_log(std::string_view activity_id);
  void flush_output_log(std::string_view activity_id);
  // Flushes and closes every open log (the exit, after the last output).
  void close_all();
  // Closes the activity's log and deletes all of its logs.
  void forget_outputs(std::string_view activity_id);
  // A log name resolved to a file of the folder; none for a name that could leave the folder.
  [[nodiscard]] std::optional<std::filesystem::path> output_log_path(std::string_view name);
  // Keeps the folder at or under `cap` bytes, deleting the oldest files not being written.
  void prune_outputs(std::uint64_t cap = kFolderCap);
  // Deletes the logs whose activity is not among `ids`.
  void delete_orphan_logs(const std::unordered_set<std::string>& ids);
  // The names of the files open writers are writing.
  [[nodiscard]] std::vector<std::string> open_log_names();

 private:
  std::shared_ptr<LogWriter> find(std::string_view activity_id);
  std::shared_ptr<LogWriter> take(std::string_view activity_id);

  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept {
      return std::hash<std::string_view>{}(key);
    }
  };
  using WriterMap =
      std::unordered_map<std::string, std::shared_ptr<LogWriter>, KeyHash, std::equal_to<>>;

  term::Guarded<std::optional<std::filesystem::path>> folder_path_;
  term::Guarded<WriterMap> writers_;
};

// Every plain file of the folder (no folders, no links), in listing order.
[[nodiscard]] Result<std::vector<OutputFile>> list_output_files(
    const std::filesystem::path& folder);

}  // namespace tevask::outputs
