/*
 * Finds the package.json nearest to a folder and turns it into a listing of its scripts or into
 * the line that runs one of them. Both jobs climb from the folder to the file, read and parse it,
 * then detect the package manager from the folder that holds the file. Failures travel as Result
 * values with a message, while listing a folder without any package.json succeeds with an empty
 * answer. Nothing is cached, so two calls may see different files.
 */
#include "actions/scripts.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "host/dir.hpp"
#include "host/files.hpp"
#include "platform/shell_quote.hpp"

namespace tevask::actions {
namespace {

namespace fs = std::filesystem;
using activities::DetailStep;
using activities::ManagerInfo;
using activities::ScriptInfo;
using activities::ScriptsResult;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kStepTitle = "Lectura nativa de package.json";
constexpr std::string_view kStepOperation =
    "Buscar package.json en la carpeta y sus carpetas superiores; leer «scripts» y detectar el "
    "gestor";

std::string text_of(const fs::path& p) {
  return utf8::make_valid(p.native());
}

bool regular_file_at(const fs::path& p) {
  auto st = host::stat_path(p, host::Links::Follow);
  return st && st->type == host::EntryType::File;
}

// The folder itself, then each parent, until there is none: "a" goes on to "", "/a" to "/".
template <class Visit>
void each_folder_up(const fs::path& folder, Visit visit) {
  // The climb works on the path's text alone: no link is resolved and a relative folder is not
  // made absolute, so it ends at the empty path, where `dir / file` means the current directory.
  // The root is its own parent, which stops an absolute path.
  fs::path dir = folder;
  while (true) {
    if (visit(dir)) return;
    if (dir.empty()) return;
    fs::path parent = dir.parent_path();
    if (parent == dir) return;
    dir = std::move(parent);
  }
}

std::uint64_t ms_since(Clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

DetailStep base_step(const fs::path& folder) {
  DetailStep step;
  step.kind = activities::StepKind::Native;
  step.title = kStepTitle;
  step.operation = kStepOperation;
  step.cwd = text_of(folder);
  return step;
}

// A name made only of these stays as it is in the run line, the way people type it; any other
// is quoted, whatever the shell makes of it.
bool plain_word(std::string_view name) {
  // An empty name must be quoted, or the run line would end after "run" with no argument. `all_of`
  // is true for an empty range, hence the separate test.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':' || c == '/' || c == '+';
  });
}

}  // namespace

std::optional<fs::path> find_package_json(const fs::path& folder) {
  std::optional<fs::path> found;
  each_folder_up(folder, [&](const fs::path& dir) {
    auto candidate = dir / "package.json";
    if (!regular_file_at(candidate)) return false;
    found = std::move(candidate);
    return true;
  });
  return found;
}

Result<Json> load_package_json(const fs::path& path) {
  auto read = host::read_file(path);
  if (!read) return fail("No se pudo leer " + utf8::make_valid(read.error()));
  // The outer result holds read errors; an empty optional inside it means there is no file, which
  // can still happen if it is removed between the search and this read.
  if (!read->has_value())
    return fail("No se pudo leer " + text_of(path) + ": " + std::system_category().message(ENOENT));
  const std::string& text = **read;
  if (!utf8::is_valid(text))
    return fail("No se pudo leer " + text_of(path) + ": el contenido no es texto UTF-8 válido");
  auto parsed = json::parse(text, json::Duplicates::KeepLast);
  if (!parsed) return fail("package.json no es JSON válido: " + parsed.error());
  return std::move(*parsed);
}

std::vector<ScriptInfo> package_scripts(const Json& package) {
  std::vector<ScriptInfo> out;
  if (!package.is_object()) return out;
  auto scripts = package.find("scripts");
  if (scripts == package.end() || !scripts->is_object()) return out;
  for (const auto& [name, command] : scripts->items())
    if (command.is_string()) out.push_back({name, command.get<std::string>()});
  return out;
}

std::vector<std::string> read_package_json(const fs::path& folder) {
  std::vector<std::string> names;
  auto path = find_package_json(folder);
  if (!path) return names;
  auto package = load_package_json(*path);
  if (!package) return names;
  for (auto& script : package_scripts(*package)) names.push_back(std::move(script.name));
  return names;
}

ManagerInfo detect_package_manager(const fs::path& folder, const Json& package) {
  if (package.is_object()) {
    auto field = package.find("packageManager");
    if (field != package.end() && field->is_string()) {
      const auto& value = field->get_ref<const std::string&>();
      auto name = text::trim(std::string_view(value).substr(0, value.find('@')));
      for (std::string_view known : {"npm", "pnpm", "yarn", "bun"})
        if (name == known) return {std::string(known), "campo packageManager (" + value + ")"};
    }
  }
  std::optional<ManagerInfo> found;
  each_folder_up(folder, [&](const fs::path& dir) {
    // Distance beats the table's order, which only decides between lock files in the same folder.
    // With yarn.lock here and pnpm-lock.yaml one level up, yarn is chosen; with both here, pnpm
    // is.
    for (const auto& [file, manager] : kPackageLockFiles) {
      if (!regular_file_at(dir / file)) continue;
      found = ManagerInfo{std::string(manager), "archivo " + std::string(file)};
      return true;
    }
    return false;
  });
  if (found) return std::move(*found);
  return {"npm", "valor por defecto (sin archivo de bloqueo)"};
}

ScriptsListing list_scripts_step(const fs::path& folder) {
  const auto start = Clock::now();
  DetailStep step = base_step(folder);
  auto path = find_package_json(folder);
  if (!path) {
    step.output = "No se encontró package.json";
    step.duration_ms = ms_since(start);
    ScriptsResult none;
    none.searched_from = text_of(folder);
    return {std::move(step), std::move(none)};
  }
  auto package = load_package_json(*path);
  if (!package) {
    // Copied before the next line moves the same string into the result; the step and the result
    // both need the text.
    step.error = package.error();
    return {std::move(step), fail(std::move(package.error()))};
  }
  auto dir = path->parent_path();
  ScriptsResult r;
  r.found = true;
  r.searched_from = text_of(folder);
  r.package_json = text_of(*path);
  r.dir = text_of(dir);
  // The root may be any JSON value. With a root such as `[]` the file still counts as found, with
  // no project name and no scripts.
  if (auto name = package->find("name");
      package->is_object() && name != package->end() && name->is_string())
    r.project_name = name->get<std::string>();
  // Starts at the folder of package.json, so a lock file below it is ignored: asked about
  // /w/app/src with the file in /w/app, the search tries /w/app, then /w, then /, but not
  // /w/app/src.
  r.manager = detect_package_manager(dir, *package);
  r.scripts = package_scripts(*package);

  step.params = {
      {"Archivo", *r.package_json},
      {"Gestor", r.manager->name + " — " + r.manager->detected_by},
      {"Scripts", std::to_string(r.scripts.size())},
  };
  std::string output;
  for (std::size_t i = 0; i < r.scripts.size(); ++i) {
    if (i > 0) output += '\n';
    output += r.scripts[i].name + ": " + r.scripts[i].command;
  }
  step.output = std::move(output);
  step.duration_ms = ms_since(start);
  return {std::move(step), std::move(r)};
}

namespace {

// Whether the manager runs a script's "pre" and "post" scripts with it. Yarn 2 and later and
// pnpm 7 and later do not; a version the file does not give counts as one that does.
bool runs_hooks(const activities::ManagerInfo& manager, const Json& package) {
  if (manager.name != "yarn" && manager.name != "pnpm") return true;
  if (!package.is_object()) return true;
  auto field = package.find("packageManager");
  if (field == package.end() || !field->is_string()) return true;
  std::string_view value = field->get_ref<const std::string&>();
  auto at = value.find('@');
  // The version counts only when it belongs to the manager in use. With "foo@3" in the field and a
  // yarn.lock beside it, the manager is yarn but 3 is not yarn's version.
  if (at == std::string_view::npos || text::trim(value.substr(0, at)) != manager.name) return true;
  unsigned major = 0;
  std::size_t k = at + 1;
  if (k >= value.size() || value[k] < '0' || value[k] > '9') return true;
  while (k < value.size() && value[k] >= '0' && value[k] <= '9' && major < 1000)
    major = major * 10 + static_cast<unsigned>(value[k++] - '0');
  return manager.name == "yarn" ? major < 2 : major < 7;
}

}  // namespace

Result<activities::ScriptPreview> resolve_script(const fs::path& folder, std::string_view name,
                                                 std::string_view shell) {
  auto run = resolve_script_run(folder, name, shell);
  if (!run) return fail(std::move(run.error()));
  return std::move(run->preview);
}

Result<ScriptRun> resolve_script_run(const fs::path& folder, std::string_view name,
                                     std::string_view shell) {
  auto path = find_package_json(folder);
  if (!path) return fail("No hay package.json en esta carpeta ni en las superiores.");
  auto package = load_package_json(*path);
  if (!package) return fail(std::move(package.error()));
  auto scripts = package_scripts(*package);
  auto script = std::find_if(scripts.begin(), scripts.end(),
                             [&](const ScriptInfo& s) { return s.name == name; });
  if (script == scripts.end())
    return fail("El script «" + std::string(name) + "» no existe en package.json.");
  auto dir = path->parent_path();
  auto manager = detect_package_manager(dir, *package);
  auto word = plain_word(name) ? std::string(name) : platform::quote_for_shell(shell, name);
  auto run_line = manager.name + " run " + word;

  ScriptRun run;
  // Hooks are looked up in the same filtered list, so one whose value is not a string is treated
  // as absent.
  auto hook = [&](std::string_view prefix) {
    const std::string wanted = std::string(prefix) + std::string(name);
    auto found = std::find_if(scripts.begin(), scripts.end(),
                              [&](const ScriptInfo& s) { return s.name == wanted; });
    if (found != scripts.end()) run.scripts.push_back(*found);
  };
  const bool hooks = runs_hooks(manager, *package);
  if (hooks) hook("pre");
  run.scripts.push_back(*script);
  if (hooks) hook("post");
  std::string command = script->command;
  // More than one entry means a hook was found. For "build" with a "prebuild" the text is two
  // lines, each starting with its script's name; alone, it is the bare command.
  if (run.scripts.size() > 1) {
    command.clear();
    for (const auto& s : run.scripts) {
      if (!command.empty()) command += '\n';
      command += s.name + ": " + s.command;
    }
  }
  // These moves must come last: `manager` feeds the version test and the run line above, and
  // `run.scripts` already holds its own copy of the script whose name is taken here.
  run.preview = activities::ScriptPreview{std::move(script->name), std::move(command), text_of(dir),
                                          std::move(manager), std::move(run_line)};
  return run;
}

}  // namespace tevask::actions
