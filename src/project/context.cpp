/*
 * Describes a folder in a few Spanish lines, starting from the summary inspect_folder gives. A
 * missing folder ends the work at once; otherwise package scripts, Makefile targets, marker files
 * and a count of the folder's entries are gathered in that order. Each source that yields nothing
 * simply adds no line, so one unreadable file does not spoil the rest. Scripts, targets and
 * extension groups are capped to keep the text short.
 */
#include "project/context.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include "actions/scripts.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "host/dir.hpp"
#include "host/file_probe.hpp"
#include "host/files.hpp"
#include "project/folder_info.hpp"

namespace tevask::project {
namespace {

namespace fs = std::filesystem;

// The order here is the order in which the names appear in the text. Only these constants are
// printed, so adding one also lets its name into the description.
constexpr std::array<std::string_view, 23> kMarkerFiles = {
    "package.json", "pnpm-lock.yaml", "yarn.lock",      "bun.lockb",          "deno.json",
    "Cargo.toml",   "go.mod",         "pyproject.toml", "requirements.txt",   "Pipfile",
    "manage.py",    "Makefile",       "Dockerfile",     "docker-compose.yml", "docker-compose.yaml",
    "compose.yaml", "compose.yml",    "Procfile",       "composer.json",      "Gemfile",
    "pom.xml",      "build.gradle",   "CMakeLists.txt",
};

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

bool is_file(const fs::path& p) {
  return host::is_regular_file(p.string());
}

// Only ASCII passes, so pattern rules such as `%.o`, variables such as `$(OBJ)`, paths, and
// several targets on one line are all rejected by makefile_targets.
bool is_target_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// The manager's part of the first line and the script names, from the nearest package.json.
std::pair<std::string, std::vector<std::string>> package_part(const fs::path& dir) {
  auto path = actions::find_package_json(dir);
  // The empty pair adds nothing to the first line and no scripts line.
  if (!path) return {};
  auto package = actions::load_package_json(*path);
  if (!package) return {};
  // The manager is judged from the folder that holds the package.json found, which need not be
  // `dir` itself.
  auto manager = actions::detect_package_manager(path->parent_path(), *package);
  auto scripts = actions::read_package_json(dir);
  if (scripts.size() > kMaxScripts) scripts.resize(kMaxScripts);
  return {" (gestor de paquetes: " + manager.name + ")", std::move(scripts)};
}

// No value means the folder could not be opened, which is kept apart from the sentence for an
// empty one.
std::optional<std::string> contents_line(const fs::path& dir) {
  auto listing = host::Dir::open(dir);
  if (!listing) return std::nullopt;
  std::map<std::string, std::uint64_t> groups;
  std::uint64_t folders = 0;
  while (true) {
    auto entry = listing->next();
    // A read error ends the loop just as the end of the listing does, so what was counted until
    // then is still reported.
    if (!entry || !*entry) break;
    std::string name = (*entry)->name;
    // Hidden entries are not counted at all, so a folder holding only `.git` is described as
    // empty.
    if (name.starts_with('.')) continue;
    // A link to a folder is counted as a file: the listing never follows links.
    auto type = (*entry)->type;
    // When the listing gives no type the entry is looked up on its own, and skipped if that fails.
    if (type == host::EntryType::Unknown) {
      auto st = listing->stat(name.c_str());
      if (!st) continue;
      type = st->type;
    }
    if (type == host::EntryType::Directory) {
      ++folders;
      continue;
    }
    // Only the last extension counts, in lower case: `copia.tar.GZ` goes under `.gz`, while
    // `Makefile` has no dot and goes under "sin extensión".
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
      ++groups["sin extensión"];
    else
      ++groups["." + text::to_lower(utf8::make_valid(name.substr(dot + 1)))];
  }
  if (groups.empty() && folders == 0) return "La carpeta está vacía.";

  std::vector<std::pair<std::string, std::uint64_t>> sorted(groups.begin(), groups.end());
  // The map gives byte order; a stable sort by count keeps it among equal counts.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> parts;
  // With 15 extensions the 12 most frequent are listed, followed by "y 3 tipos más"; that number
  // counts extensions, not files.
  for (std::size_t i = 0; i < sorted.size() && i < kMaxGroups; ++i)
    parts.push_back(std::to_string(sorted[i].second) + " " + sorted[i].first);
  if (sorted.size() > kMaxGroups)
    parts.push_back("y " + std::to_string(sorted.size() - kMaxGroups) + " tipos más");
  if (folders > 0)
    parts.push_back(std::to_string(folders) + (folders == 1 ? " carpeta" : " carpetas"));
  return "Contenido de la carpeta (sin nombres): " + joined(parts) + ".";
}

}  // namespace

// Reads line by line and keeps what stands before the first colon of a rule. From `build: main.c`,
// a tab-indented recipe, `CC := gcc` and `.PHONY: build` only `build` is kept: the recipe and the
// dot line are dropped by their first character, the assignment by the "=" after its colon.
std::vector<std::string> makefile_targets(std::string_view text) {
  std::vector<std::string> targets;
  while (!text.empty() && targets.size() < kMaxTargets) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    // The last line may lack a line break; the rest is then made empty so the loop ends.
    text = nl == text.npos ? std::string_view() : text.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line[0] == '\t' || line[0] == ' ' || line[0] == '#' || line[0] == '.')
      continue;
    auto colon = line.find(':');
    if (colon == line.npos) continue;
    auto target = text::trim(line.substr(0, colon));
    if (target.empty() || (colon + 1 < line.size() && line[colon + 1] == '=')) continue;
    if (!std::all_of(target.begin(), target.end(), is_target_char)) continue;
    // A target may have several rules, and only its first appearance is kept. The linear search
    // stays cheap because the list is capped.
    if (std::find(targets.begin(), targets.end(), target) != targets.end()) continue;
    targets.emplace_back(target);
  }
  return targets;
}

std::string build_project_context(std::string_view folder) {
  auto info = inspect_folder(folder);
  if (!info.exists) return {};
  const fs::path dir(folder);

  std::string first = info.kinds.empty() ? "carpeta sin tipo de proyecto reconocido"
                                         : "proyecto " + joined(info.kinds);
  auto [manager, scripts] = package_part(dir);
  first += manager;
  // A repository whose branch could not be read is still mentioned, without a branch name.
  if (info.git)
    first += info.branch ? "; repositorio Git en la rama " + *info.branch
                         : std::string("; repositorio Git");
  std::vector<std::string> lines{"Carpeta activa: " + first + "."};

  if (!scripts.empty()) lines.push_back("Scripts de package.json: " + joined(scripts) + ".");

  // A Makefile that is missing, unreadable or not valid UTF-8 adds no line, and neither does one
  // without usable targets.
  if (auto makefile = host::read_file(dir / "Makefile");
      makefile && *makefile && utf8::is_valid(**makefile))
    if (auto targets = makefile_targets(**makefile); !targets.empty())
      lines.push_back("Objetivos de Makefile: " + joined(targets) + ".");

  std::vector<std::string> markers;
  for (auto name : kMarkerFiles)
    if (is_file(dir / name)) markers.emplace_back(name);
  if (!markers.empty()) lines.push_back("Archivos de proyecto presentes: " + joined(markers) + ".");

  if (auto contents = contents_line(dir)) lines.push_back(std::move(*contents));

  std::string out;
  for (const auto& line : lines) {
    if (!out.empty()) out += "\n";
    out += line;
  }
  return out;
}

}  // namespace tevask::project
