// A depth-first walk of a folder tree that never follows links, does not sort, has no depth
// limit and hands over what it could not read as an entry of its own, so a scan can count it
// and go on. Each folder is entered right after it is handed over, unless the caller skips it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tevask::host {

struct WalkEntry {
  // Error: a folder that could not be listed (or entered), or an entry whose details could not
  // be read; `error` holds the system's number.
  enum class Type : std::uint8_t { Error, Directory, File, Link, Other };
  Type type = Type::Other;
  std::string relative;  // below the root, "/"-separated; empty for the root itself
  std::size_t depth = 0;
  std::uint64_t size = 0;     // regular files
  std::int64_t modified = 0;  // seconds since 1970
  int error = 0;
  [[nodiscard]] std::string_view name() const;
};

class TreeWalk {
 public:
  // The root is handed over first, with a link at the root followed: the caller chose it.
  explicit TreeWalk(std::string root);
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;
  ~TreeWalk();

  [[nodiscard]] std::optional<WalkEntry> next();
  // The folder just handed over is not entered.
  void skip_children();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tevask::host
