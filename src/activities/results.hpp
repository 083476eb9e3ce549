// What the built-in actions found, as plain records: the git state of a folder, its largest
// files and its package scripts. An activity stores one of them as its result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "activities/dialogue.hpp"
#include "base/json.hpp"
#include "base/json_writer.hpp"

namespace tevask::activities {

struct GitChange {
  std::string path;
  std::optional<std::string> orig_path;
  std::string code;
  std::string label;

  bool operator==(const GitChange&) const = default;
  static Result<GitChange> deserialize(Json& value);
};

struct GitRepoStatus {
  std::string root;
  std::optional<std::string> branch;
  std::optional<std::string> upstream;
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;
  std::vector<GitChange> staged;
  std::vector<GitChange> unstaged;
  std::vector<GitChange> untracked;
  std::vector<GitChange> conflicted;
  bool clean = true;
  // How many changes each list left out at its cap: the lists hold at most a few thousand.
  std::uint32_t staged_omitted = 0;
  std::uint32_t unstaged_omitted = 0;
  std::uint32_t untracked_omitted = 0;
  std::uint32_t conflicted_omitted = 0;

  bool operator==(const GitRepoStatus&) const = default;
  // Whether some change of any list has exactly this path, byte for byte: a path the page sends
  // back must name what the status listed, not a spelling that git would also accept.
  [[nodiscard]] bool has_change(std::string_view path) const;
};

struct GitNotInstalled {
  std::string message;
  bool operator==(const GitNotInstalled&) const = default;
};

struct GitNotRepository {
  std::string folder;
  bool operator==(const GitNotRepository&) const = default;
};

// Tagged by "state"; its members stand at the level of the result that holds it.
struct GitResult {
  std::variant<GitNotInstalled, GitNotRepository, GitRepoStatus> state;

  bool operator==(const GitResult&) const = default;
  static Result<GitResult> deserialize(Json& value);
};

struct FileEntry {
  std::string name;
  std::string path;
  std::string parent;
  std::uint64_t size = 0;

  bool operator==(const FileEntry&) const = default;
  static Result<FileEntry> deserialize(Json& value);
};

struct SkippedEntry {
  std::string path;
  std::string reason;

  bool operator==(const SkippedEntry&) const = default;
  static Result<SkippedEntry> deserialize(Json& value);
};

// One row of the distribution, a [label, bytes] pair in JSON.
struct DistributionRow {
  std::string label;
  std::uint64_t bytes = 0;

  bool operator==(const DistributionRow&) const = default;
  static Result<DistributionRow> deserialize(Json& value);
};

struct LargeFilesResult {
  std::vector<DistributionRow> distribution;
  std::string root;
  std::uint32_t limit = 0;
  bool hide_technical = false;
  std::uint64_t hidden_dirs = 0;
  std::vector<FileEntry> files;
  std::uint64_t scanned_files = 0;
  std::uint64_t scanned_dirs = 0;
  std::uint64_t total_bytes = 0;
  std::vector<SkippedEntry> skipped;
  std::uint64_t skipped_total = 0;
  std::uint64_t symlinks_skipped = 0;
  bool cancelled = false;
  std::uint64_t duration_ms = 0;

  bool operator==(const LargeFilesResult&) const = default;
  static Result<LargeFilesResult> deserialize(Json& value);
};

struct ScriptInfo {
  std::string name;
  std::string command;

  bool operator==(const ScriptInfo&) const = default;
  static Result<ScriptInfo> deserialize(Json& value);
};

struct ScriptsResult {
  bool found = false;
  std::string searched_from;
  std::optional<std::string> package_json;
  std::optional<std::string> dir;
  std::optional<std::string> project_name;
  std::optional<ManagerInfo> manager;
  std::vector<ScriptInfo> scripts;

  bool operator==(const ScriptsResult&) const = default;
  static Result<ScriptsResult> deserialize(Json& value);
};

void write(json::Writer& w, const GitChange& c);
void write(json::Writer& w, const FileEntry& f);
void write(json::Writer& w, const SkippedEntry& s);
void write(json::Writer& w, const DistributionRow& d);
void write(json::Writer& w, const ScriptInfo& s);
// The members of each record into an object already open, so that an envelope can put its
// own tag first at the same level.
void write_members(json::Writer& w, const GitResult& g);
void write_members(json::Writer& w, const LargeFilesResult& r);
void write_members(json::Writer& w, const ScriptsResult& r);

}  // namespace tevask::activities
