/*
 * Keeps one copy of PATH and uses it both to look programs up and to fill the environment of child
 * processes, so the two agree even if the process's own PATH changes later. The functions in the
 * windows namespace read no process state: the list path_extensions returns is what candidates
 * takes, and split_search_path yields the folders to try those names in.
 */
#include "platform/programs.hpp"

#include <cstdlib>

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace tevask::platform {

const std::string& path_cache() {
  // Never destroyed: background threads may still read it while the process exits.
  static const std::string* cached = [] {
    const char* p = std::getenv("PATH");
    return new std::string(p != nullptr ? p : "");
  }();
  return *cached;
}

std::optional<std::string> find_executable_in(std::string_view name, std::string_view path) {
  return host::search_path(name, path);
}

std::optional<std::string> find_executable(std::string_view name) {
  return find_executable_in(name, path_cache());
}

host::ChildSpec hidden_command(std::string program) {
  host::ChildSpec child;
  child.program = std::move(program);
  child.env.emplace_back("PATH", path_cache());
  return child;
}

namespace windows {

// ".JS;.EXE" gives only ".exe". The default stands in for a value that is absent or not valid
// UTF-8; one that holds none of the four extensions gives an empty list.
std::vector<std::string> path_extensions(std::optional<std::string_view> pathext) {
  std::string_view value =
      pathext && utf8::is_valid(*pathext) ? *pathext : std::string_view(kDefaultPathExt);
  std::vector<std::string> out;
  while (true) {
    auto semi = value.find(';');
    auto piece = text::ascii_lower(value.substr(0, semi));
    if (piece == ".com" || piece == ".exe" || piece == ".bat" || piece == ".cmd")
      out.push_back(piece);
    if (semi == value.npos) break;
    value.remove_prefix(semi + 1);
  }
  return out;
}

std::optional<std::string> extension_of(std::string_view name) {
  auto sep = name.find_last_of("\\/");
  auto component = sep == name.npos ? name : name.substr(sep + 1);
  // Without this test the last dot of ".." would count as the start of an empty extension.
  if (component == "..") return std::nullopt;
  auto dot = component.rfind('.');
  if (dot == component.npos || dot == 0) return std::nullopt;
  return std::string(component.substr(dot + 1));
}

// With ".com" and ".exe" kept, "tool.exe" is tried only as itself, "tool" as "tool.com" then
// "tool.exe", and "tool.1" first as it stands, then with each extension added.
std::vector<std::string> candidates(std::string_view name,
                                    const std::vector<std::string>& extensions) {
  auto ext = extension_of(name);
  if (ext && utf8::is_valid(*ext)) {
    auto dotted = "." + text::ascii_lower(*ext);
    for (const auto& kept : extensions)
      if (kept == dotted) return {std::string(name)};
  }
  std::vector<std::string> out;
  if (ext) out.emplace_back(name);
  for (const auto& kept : extensions) out.push_back(std::string(name) + kept);
  return out;
}

std::vector<std::string> split_search_path(std::string_view path) {
  std::vector<std::string> out;
  std::string current;
  bool quoted = false;
  for (char c : path) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      out.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  // The last entry has no ";" after it, so it is added here. A quote left open keeps every later
  // ";" inside this entry.
  out.push_back(std::move(current));
  return out;
}

}  // namespace windows
}  // namespace tevask::platform
