/*
 * Cuts paths purely as text without asking the file system, so ".." and symbolic links stay as
 * written.
 */
#include "tools/path_text.hpp"

namespace tevask::tools {
namespace {

// Drops final "/" and "." components, leaving "/" alone.
std::string_view trimmed_end(std::string_view path) {
  while (true) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == ".") return {};
    // Drops the "." and loops to strip the separator it leaves: "a/b/." becomes "a/b/", then
    // "a/b".
    if (path.ends_with("/.") && path.size() > 2) {
      path.remove_suffix(1);
      continue;
    }
    if (path == "/.") return "/";
    return path;
  }
}

}  // namespace

std::string without_final_separators(std::string_view path) {
  return std::string(trimmed_end(path));
}

std::optional<std::string> parent_text(std::string_view path) {
  path = trimmed_end(path);
  if (path.empty() || path == "/") return std::nullopt;
  auto slash = path.rfind('/');
  if (slash == path.npos) return std::nullopt;
  // For "/a" the slash is at 0, so one character is kept and the parent is "/".
  auto parent = trimmed_end(path.substr(0, slash == 0 ? 1 : slash));
  if (parent.empty()) return std::nullopt;
  return std::string(parent);
}

}  // namespace tevask::tools
