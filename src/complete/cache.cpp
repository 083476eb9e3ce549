#include "complete/cache.hpp"

#include <filesystem>
#include <set>
#include <thread>

#include "base/text.hpp"
#include "host/dir.hpp"
#include "platform/programs.hpp"

namespace tevask::complete {
namespace fs = std::filesystem;

std::vector<std::string> cached_names(NameCache& cache, std::chrono::seconds max_age,
                                      NameLoader loader) {
  std::vector<std::string> copy;
  std::optional<std::chrono::steady_clock::time_point> filled;
  {
    std::lock_guard lock(cache.mutex);
    copy = cache.names;
    filled = cache.filled_at;
  }
  if (filled && std::chrono::steady_clock::now() - *filled <= max_age) return copy;
  if (cache.refreshing.exchange(true)) return copy;
  std::thread([&cache, loader = std::move(loader)] {
    auto names = loader();
    auto now = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(cache.mutex);
      cache.names = std::move(names);
      cache.filled_at = now;
    }
    cache.refreshing = false;
  }).detach();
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

std::vector<std::string> list_path_executables() {
  std::set<std::string> names;
  std::string_view path = platform::path_cache();
  while (true) {
    auto colon = path.find(':');
    auto dir = path.substr(0, colon);
    std::error_code ec;
    if (dir.starts_with('/')) {
      for (fs::directory_iterator it(fs::path(dir), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        if (!host::executable(it->path())) continue;
        names.insert(it->path().filename().string());
      }
    }
    if (colon == path.npos) break;
    path.remove_prefix(colon + 1);
  }
  return {names.begin(), names.end()};
}

std::vector<std::string> list_powershell_commands() {
  auto program = platform::find_executable("pwsh");
  if (!program) return {};
  auto child = platform::hidden_command(*program);
  child.args = {"-NoLogo", "-NonInteractive", "-Command",
                "Get-Command -CommandType Cmdlet,Function,Alias | ForEach-Object Name"};
  std::error_code ec;
  child.cwd = fs::temp_directory_path(ec).string();
  auto ran = host::run_child(child, {.timeout = std::chrono::seconds(8)});
  if (!ran) return {};
  std::vector<std::string> out;
  std::string_view rest = ran->out;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    auto line = rest.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty() && !text::contains_space(line) && text::char_count(line) <= 80)
      out.emplace_back(line);
    if (nl == rest.npos) break;
    rest.remove_prefix(nl + 1);
  }
  return out;
}

void warm_up(std::string_view shell_display_name) {
  (void)cached_names(program_names_cache(), std::chrono::seconds(60), list_path_executables);
  if (text::ascii_lower(shell_display_name).find("powershell") != std::string::npos)
    (void)cached_names(powershell_names_cache(), std::chrono::seconds(300),
                       list_powershell_commands);
}

}  // namespace tevask::complete
