/*
 * Takes a report query, checks its folder and input once, and hands it to the code that can answer
 * its kind. PowerShell kinds are tried first, then the few answered here from the file system,
 * PATH or a package manager, then those of program_report. Anything left is an unknown query. The
 * helpers rely on the checks in run_report_query, so new kinds should be reached through it.
 */
#include "reports/query.hpp"

#include <atomic>

#include "actions/large_files.hpp"
#include "base/json_writer.hpp"
#include "base/text.hpp"
#include "host/file_probe.hpp"
#include "host/private_dir.hpp"
#include "host/tree_walk.hpp"
#include "inspector/inspection.hpp"
#include "platform/programs.hpp"
#include "reports/powershell.hpp"
#include "reports/programs.hpp"
#include "tools/view_program.hpp"

namespace tevask::reports {
namespace {

// Empty input asks about the folder itself; a relative path is taken from that folder.
Result<Json> exists(const std::string& folder, const std::string& input) {
  std::string path = input.empty()            ? folder
                     : input.starts_with('/') ? input
                     : folder.ends_with('/')  ? folder + input
                                              : folder + "/" + input;
  auto found = host::path_exists(path);
  if (!found) return fail(std::move(found.error()));
  return Json(*found);
}

// The PATH copy split at ":", entries as they stand (empty ones too).
Json paths() {
  Json out = Json::array();
  std::string_view rest = platform::path_cache();
  // Splits before testing for the end, so "a::b" gives "a", "" and "b", and an empty PATH gives
  // one empty entry.
  while (true) {
    auto colon = rest.find(':');
    out.push_back(std::string(rest.substr(0, colon)));
    if (colon == rest.npos) break;
    rest.remove_prefix(colon + 1);
  }
  return out;
}

Json disk(const std::string& folder, const std::string& input) {
  // The scan takes a cancel flag; this one stays false, so only the scan's own limits end it.
  static const std::atomic<bool> never{false};
  auto result =
      actions::scan_large_files(folder, 10, input == "hide", never, std::chrono::seconds(2), {});
  json::TreeWriter w;
  w.begin_object();
  activities::write_members(w, result);
  w.end_object();
  return w.take();
}

Result<Json> cache(const std::string& input) {
  std::string program;
  std::vector<std::string> args;
  if (input == "npm") {
    program = "npm";
    args = {"config", "get", "cache"};
  } else if (input == "pnpm") {
    program = "pnpm";
    args = {"store", "path"};
  } else if (input == "pip") {
    program = "python";
    // Isolated: neither the working folder nor PYTHON* variables may put another pip first.
    args = {"-I", "-m", "pip", "cache", "dir"};
  } else {
    return fail("Gestor desconocido.");
  }
  // Asked where no project's own configuration or modules are found.
  auto dir = host::children_folder();
  if (dir == "/") return fail("No se pudo preparar una carpeta privada para la consulta.");
  auto out = tools::run_view_program(dir.string(), program, args, "");
  if (!out) return fail(std::move(out.error()));
  std::string path(text::trim(*out));
  // Stops a relative path or a printed message from being measured as if it were the cache.
  if (!path.starts_with('/')) return fail("Ruta de caché no válida.");
  return cache_size(path);
}

}  // namespace

Json cache_size(const std::string& path, std::chrono::seconds limit) {
  using Type = host::WalkEntry::Type;
  auto start = std::chrono::steady_clock::now();
  std::uint64_t size = 0, omitted = 0;
  host::TreeWalk walk(path);
  while (auto e = walk.next()) {
    // The cast drops fractions: with a limit of 8, the walk goes on at 8.9 seconds and stops at
    // the first entry seen from 9 seconds on.
    auto whole =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    if (whole > limit) {
      // Adds one for the whole unvisited rest, so omitted above zero means size is a lower figure,
      // not how many files are missing.
      ++omitted;
      break;
    }
    if (e->type == Type::Error)
      ++omitted;
    else if (e->type != Type::Directory && e->type != Type::Link)
      size += e->size;
  }
  return Json{{"path", path}, {"size", size}, {"omitted", omitted}};
}

Result<Json> run_report_query(const std::string& folder, const std::string& kind,
                              const std::string& input) {
  // A NUL is refused because paths and program arguments end at the first one, which would cut the
  // input short.
  if (!inspector::valid_folder(folder) || input.size() > kMaxQueryInput ||
      input.find('\0') != std::string::npos)
    return fail("Revisa la carpeta y los parámetros.");
  if (is_powershell_kind(kind)) return run_powershell_kind(folder, kind, input);
  if (kind == "exists") return exists(folder, input);
  if (kind == "paths") return paths();
  if (kind == "disk") return disk(folder, input);
  if (kind == "cache") return cache(input);
  if (auto report = program_report(folder, kind, input)) return std::move(*report);
  return fail("Consulta desconocida.");
}

}  // namespace tevask::reports
