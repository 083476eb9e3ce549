/*
 * Decides when two paths name the same folder, checks folders the user chose, finds the home
 * folder and writes sizes for display. Comparison goes from cheap to costly: folder_key works on
 * the text alone, and the canonical and expanded variants turn to the disk only when the keys
 * differ. The windows namespace applies its own rules to text, and asks its caller whether a
 * folder exists.
 */
#include "platform/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "host/file_probe.hpp"

namespace tevask::platform {
namespace fs = std::filesystem;

namespace {

bool is_folder(std::string_view path) {
  return host::is_directory(std::string(path));
}

// The canonical text of an existing path, or none.
std::optional<std::string> resolved(std::string_view path) {
  std::error_code ec;
  // Every part of the path must exist for this to succeed. The error code form reports a missing
  // path or a loop of links as a failure instead of throwing.
  auto canonical = fs::canonical(fs::path(path), ec);
  if (ec) return std::nullopt;
  return canonical.string();
}

// A path that does not resolve equals nothing here, not even another missing one.
bool same_on_disk(std::string_view a, std::string_view b) {
  auto ra = resolved(a);
  if (!ra) return false;
  auto rb = resolved(b);
  return rb && same_folder(*ra, *rb);
}

}  // namespace

Result<std::string> check_folder(std::string_view folder) {
  auto trimmed = text::trim(folder);
  if (trimmed.empty()) return fail("Primero elige una carpeta.");
  // Tested before the disk is asked, since a relative path would be looked up from the process's
  // current directory.
  if (!is_absolute(trimmed))
    return fail(
        "Esta carpeta se guardó con una ruta relativa. Usa «Reubicar…» para elegir su "
        "ubicación.");
  if (!is_folder(trimmed))
    return fail(fmt::format("La carpeta «{}» no existe o no es una carpeta.", trimmed));
  return std::string(trimmed);
}

std::string folder_key(std::string_view path) {
  auto trimmed = text::trim(path);
  auto end = trimmed.find_last_not_of('/');
  // Nothing but slashes, as in "///", is the root. Blank text keeps an empty key, so that no
  // folder is not taken for the root.
  if (end == std::string_view::npos) return trimmed.empty() ? std::string() : std::string("/");
  // Only the end is trimmed: "/srv/data//" gives "/srv/data", while inner "//", "." and ".." stay
  // as written.
  return std::string(trimmed.substr(0, end + 1));
}

bool same_folder(std::string_view a, std::string_view b) {
  return folder_key(a) == folder_key(b);
}

bool same_folder_canonical(std::string_view a, std::string_view b) {
  return same_folder(a, b) || same_on_disk(a, b);
}

bool same_folder_expanded(std::string_view a, std::string_view b) {
  if (same_folder(a, b)) return true;
  if (a.find('~') == std::string_view::npos && b.find('~') == std::string_view::npos) return false;
  if (!is_absolute(a) || !is_absolute(b)) return false;
  return same_on_disk(a, b);
}

bool is_absolute(std::string_view path) {
  return path.starts_with('/');
}

bool is_workspace_id(std::string_view entry) {
  return entry.starts_with("ws-");
}

std::string home_dir() {
  if (const char* home = std::getenv("HOME");
      home != nullptr && utf8::is_valid(home) && is_folder(home))
    return home;
  // Holds the strings that the account entry points to, pw_dir among them, so it must live until
  // the return has copied the path.
  std::vector<char> buf(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A result of 0 with a null found means that the user has no account entry, so both are tested.
  if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && is_folder(found->pw_dir))
    return found->pw_dir;
  return "/";
}

std::string format_size(std::uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  static constexpr const char* units[] = {"KB", "MB", "GB", "TB"};
  double v = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  // Stops at the last unit, so larger sizes stay in TB. For 1572864 bytes, 1536 KB becomes 1.5 MB,
  // written "1,5 MB".
  while (v >= 1024.0 && unit + 1 < std::size(units)) {
    v /= 1024.0;
    ++unit;
  }
  // Correctly rounded to one decimal, so an exact tie goes to the even digit.
  auto out = fmt::format("{:.1f} {}", v, units[unit]);
  for (char& c : out)
    if (c == '.') c = ',';
  return out;
}

namespace windows {

std::string folder_key(std::string_view path) {
  std::string s(text::trim(path));
  // The network prefix goes first, as it also begins with the shorter one: "\\?\UNC\host\share"
  // must become "\\host\share", not "UNC\host\share".
  if (s.size() >= 8 && (s.starts_with("\\\\?\\UNC\\") || s.starts_with("\\\\?\\unc\\")))
    s = "\\\\" + s.substr(8);
  else if (s.starts_with("\\\\?\\"))
    s.erase(0, 4);
  for (char& c : s)
    if (c == '/') c = '\\';
  s = text::to_lower(s);
  // Noted before the separators go, to tell a lone "\" from blank text once both are empty.
  bool was_empty = s.empty();
  while (!s.empty() && (s.back() == '\\' || s.back() == '/')) s.pop_back();
  if (s.empty()) return was_empty ? std::string() : std::string("\\");
  // "C:" and "C:\" have both come down to "c:" here, and share the key "c:\".
  if (s.size() == 2 && s[1] == ':') s += '\\';
  return s;
}

std::string home_dir(std::optional<std::string_view> userprofile,
                     std::optional<std::string_view> home,
                     const std::function<bool(std::string_view)>& folder_exists) {
  auto chosen = userprofile ? userprofile : home;
  if (chosen && folder_exists(*chosen)) return std::string(*chosen);
  return "C:\\";
}

}  // namespace windows

}  // namespace tevask::platform
