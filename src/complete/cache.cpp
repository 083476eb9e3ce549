/*
 * Supplies program and PowerShell command names for completion without making the caller wait.
 * cached_names returns the list it has at once, even an old or empty one, and starts a background
 * refresh when it is too old. The names and their time are guarded by the cache's mutex, while the
 * `refreshing` flag admits one refresh at a time. The loaders walk the search path or ask
 * PowerShell.
 */
#include "complete/cache.hpp"

#include <filesystem>
#include <set>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "complete/background.hpp"
#include "complete/programs.hpp"
#include "complete/runner.hpp"
#include "host/private_dir.hpp"

namespace tevask::complete {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCommandQuery =
    "Get-Command -CommandType Cmdlet,Function,Alias | ForEach-Object Name";

bool executable_file(const fs::directory_entry& entry) {
  std::error_code ec;
  auto status = entry.status(ec);  // through links
  // A dangling link or an unreadable entry is simply not a program.
  if (ec || !fs::is_regular_file(status)) return false;
  constexpr auto any_exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  // One execute bit of any class is enough: mode 0755 or 0100 passes, 0644 does not.
  return (status.permissions() & any_exec) != fs::perms::none;
}

// A name as it is typed: the extensions of Windows programs taken off, the case kept.
std::string program_name(std::string name) {
  // Keeps a name that is nothing but an extension: ".exe" has 4 characters and stays, "Setup.EXE"
  // becomes "Setup".
  if (name.size() > 4) {
    auto ext = text::ascii_lower(std::string_view(name).substr(name.size() - 4));
    if (ext == ".exe" || ext == ".cmd" || ext == ".bat" || ext == ".com" || ext == ".ps1")
      name.resize(name.size() - 4);
  }
  return name;
}

}  // namespace

std::vector<std::string> cached_names(NameCache& cache, std::chrono::seconds max_age,
                                      NameLoader loader) {
  std::vector<std::string> copy;
  std::optional<std::chrono::steady_clock::time_point> filled;
  {
    std::lock_guard lock(cache.mutex);
    copy = cache.names;
    filled = cache.filled_at;
  }
  // With a limit of 60 seconds, a list aged exactly 60 is still fresh. A cache never filled has no
  // time and goes on to the refresh.
  if (filled && std::chrono::steady_clock::now() - *filled <= max_age) return copy;
  // exchange sets the flag and tells whether it was already set, so of several callers at once
  // just one starts a thread.
  if (cache.refreshing.exchange(true)) return copy;
  // The cache is captured by reference and must outlive the detached thread, which is why the
  // shared caches are never deleted.
  bool started = run_in_background([&cache, loader = std::move(loader)] {
    // Loading happens outside the lock, so readers still get the old names meanwhile.
    auto names = loader();
    auto now = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(cache.mutex);
      cache.names = std::move(names);
      cache.filled_at = now;
    }
    // Cleared only after the new time is stored; earlier, a caller could see the old time and
    // start a second refresh.
    cache.refreshing = false;
  });
  // Without a thread nobody else would clear the flag, and the cache would never refresh again.
  if (!started) cache.refreshing = false;
  return copy;
}

NameCache& program_names_cache() {
  static NameCache* cache = new NameCache();
  return *cache;
}

NameCache& powershell_names_cache() {
  static NameCache* cache = new NameCache();
  return *cache;
}

std::vector<std::string> program_names() {
  return cached_names(program_names_cache(), kProgramNamesAge, list_path_executables);
}

std::vector<std::string> powershell_names() {
  return cached_names(powershell_names_cache(), kPowerShellNamesAge, list_powershell_commands);
}

// Splits at colons: "/usr/bin::bin:/opt" reads only "/usr/bin" and "/opt". A folder that cannot be
// opened adds nothing, and the set removes duplicates and sorts the names.
std::vector<std::string> list_path_executables_in(std::string_view path) {
  std::set<std::string> names;
  while (true) {
    auto colon = path.find(':');
    auto dir = path.substr(0, colon);
    // An empty or relative entry would name whatever folder this process is in.
    if (dir.starts_with('/')) {
      std::error_code ec;
      for (fs::directory_iterator it(fs::path(dir), ec), end; !ec && it != end; it.increment(ec)) {
        if (executable_file(*it))
          names.insert(program_name(utf8::make_valid(it->path().filename().native())));
      }
    }
    if (colon == path.npos) break;
    path.remove_prefix(colon + 1);
  }
  return {names.begin(), names.end()};
}

std::vector<std::string> list_path_executables() {
  return list_path_executables_in(search_path());
}

std::vector<std::string> list_powershell_commands() {
  auto program = find_program("pwsh") ? "pwsh" : "powershell";
  auto lines = run_tool_lines(
      program, {"-NoLogo", "-NonInteractive", "-Command", std::string(kCommandQuery)},
      host::children_folder().string());
  // Keeps only lines that can be a single typed word; 80 characters still pass, 81 do not.
  std::erase_if(lines, [](const std::string& line) {
    return text::contains_space(line) || text::char_count(line) > 80;
  });
  return lines;
}

// The lists are thrown away: the calls matter only because they start the first refresh, so a
// later request may find the caches filled.
void warm_up(std::string_view shell_display_name) {
  (void)program_names();
  if (text::to_lower(shell_display_name).find("powershell") != std::string::npos)
    (void)powershell_names();
}

}  // namespace tevask::complete
