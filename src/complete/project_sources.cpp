/*
 * Gathers names from files in the project and the home folder: package scripts and dependencies,
 * Node programs, SSH hosts and Makefile targets, plus recent folders and two built-in tables. Most
 * functions return unscored items for the caller to rank; recent_folders scores its own because it
 * matches on the last folder name. Text files go through read_text_file, which limits size and
 * encoding. A missing or unreadable source gives an empty list, not an error.
 */
#include "complete/project_sources.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <system_error>
#include <utility>

#include "actions/scripts.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "complete/fuzzy.hpp"
#include "complete/paths.hpp"
#include "complete/quote.hpp"
#include "complete/runner.hpp"

namespace tevask::complete {
namespace fs = std::filesystem;

namespace {

// Slots a row doesn't fill are empty views, which extension_hints has to step over.
struct Hint {
  std::array<std::string_view, 5> commands;
  std::array<std::string_view, 5> extensions;
};

constexpr std::array<Hint, 9> kHints{{
    {{"py", "uv", "python", "python3", "pytest"}, {".py"}},
    {{"sh", "bash", "zsh", "source"}, {".sh"}},
    {{"node"}, {".js", ".mjs", ".cjs"}},
    {{"deno", "bun", "tsx", "ts-node"}, {".ts", ".tsx", ".js", ".mjs"}},
    {{"pwsh", "powershell"}, {".ps1"}},
    {{"unzip", "expand-archive"}, {".zip"}},
    {{"tar"}, {".tar", ".gz", ".tgz", ".bz2", ".xz"}},
    {{"cargo"}, {".toml"}},
    {{"docker"}, {".yml", ".yaml"}},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kPythonModules{{
    {"venv", "Entorno virtual"},
    {"pip", "Paquetes"},
    {"http.server", "Servidor web local"},
    {"pytest", "Tests"},
    {"json.tool", "Formatear JSON"},
}};

// The path as a list of components, so "/a/b/" and "/a/b" are the same folder.
fs::path normal(const fs::path& p) {
  // Works on the text alone, so symbolic links are not resolved.
  auto n = p.lexically_normal();
  // "/a/b/" ends in an empty file name, and its parent path is "/a/b". The root also has no file
  // name but must stay as it is.
  if (!n.has_filename() && n.has_parent_path() && n != n.root_path()) n = n.parent_path();
  return n;
}

// Splits at Unicode white space and drops empty pieces. For "a  b" the first blank closes "a" and
// moves `start` to 2; the second finds nothing between and moves it to 3, where "b" is taken after
// the loop. The words are views into `line`, which must outlive them.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = 0, pos = 0;
  while (pos < line.size()) {
    std::size_t here = pos;
    if (!text::is_white_space(utf8::next(line, pos))) continue;
    if (here > start) words.push_back(line.substr(start, here - start));
    start = pos;
  }
  if (line.size() > start) words.push_back(line.substr(start));
  return words;
}

CompletionItem quoted_item(std::string name, std::string_view kind,
                           std::optional<std::string> detail, bool powershell) {
  // Quoted from the name before the name is moved into the label.
  auto insert = quote_for_shell(name, std::nullopt, false, powershell);
  return {std::move(insert), std::move(name), std::string(kind), std::move(detail)};
}

// Leaves out blanks, "$" and "%", so variables, pattern rules such as "%.o" and lines naming
// several targets yield nothing.
bool make_target_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '/' || c == '_';
}

}  // namespace

// None when the file is missing, too large, unreadable or not UTF-8; an empty file gives an empty
// string.
std::optional<std::string> read_text_file(const fs::path& path) {
  std::error_code ec;
  // A FIFO or a device would block or never end.
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  auto size = fs::file_size(path, ec);
  if (ec || size > kOutputCap) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte more than it had, to see a file that grew past the cap since.
  std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Reaching the end before the buffer is full is expected and sets the stream's fail bit, so
  // bad() is the test for a real read error.
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > kOutputCap || !utf8::is_valid(bytes)) return std::nullopt;
  return bytes;
}

// Matches what was typed against a folder's last component, not its whole path.
std::vector<ScoredItem> recent_folders(const CompletionContext& context, std::string_view typed,
                                       std::optional<char> opening) {
  std::vector<ScoredItem> items;
  auto here = normal(context.working_folder);
  for (const auto& entry : context.recent_dirs) {
    auto path = normal(entry);
    auto last = path.filename().native();
    // The root has no name to show. The working folder and its direct children are left out
    // because the path listing covers that level: from "/w", "/w/src" is skipped and "/w/src/lib"
    // stays.
    if (last.empty() || path == here || path.parent_path() == here) continue;
    std::error_code ec;
    if (!fs::is_directory(path, ec)) continue;
    auto label = utf8::make_valid(last);
    auto score = fuzzy_score(label, typed);
    if (!score) continue;
    auto parent = utf8::make_valid(path.parent_path().native());
    // With the same fuzzy score a listed folder ranks 35 higher, as it gains 5 where this loses
    // 30. The insert uses the path as it was recorded, not the normalised one.
    items.push_back({*score - 30,
                     {quote_path(entry, opening, false, context.powershell), std::move(label),
                      "folder", "Reciente · " + parent}});
  }
  return items;
}

std::vector<CompletionItem> script_items(const std::vector<std::string>& names, bool powershell) {
  std::vector<CompletionItem> items;
  append_script_items(items, names, powershell);
  return items;
}

void append_script_items(std::vector<CompletionItem>& items, const std::vector<std::string>& names,
                         bool powershell) {
  for (const auto& name : names) items.push_back(quoted_item(name, "script", "Script", powershell));
}

// Reads the three dependency groups in turn; a group that is absent or not an object is skipped
// without losing the others. The detail is the version text, when it is a string.
std::vector<CompletionItem> package_items(const fs::path& folder, bool powershell) {
  auto file = actions::find_package_json(folder);
  if (!file) return {};
  auto package = actions::load_package_json(*file);
  if (!package || !package->is_object()) return {};
  std::vector<CompletionItem> items;
  for (std::string_view group : {"dependencies", "devDependencies", "optionalDependencies"}) {
    auto it = package->find(group);
    if (it == package->end() || !it->is_object()) continue;
    for (const auto& [name, version] : it->items()) {
      std::optional<std::string> detail;
      if (version.is_string()) detail = version.get<std::string>();
      items.push_back(quoted_item(name, "package", std::move(detail), powershell));
    }
  }
  return items;
}

std::vector<CompletionItem> node_bin_programs(const fs::path& folder, bool powershell) {
  auto file = actions::find_package_json(folder);
  if (!file) return {};
  // The set joins names that become equal once their endings are cut: "vite", "vite.cmd" and
  // "vite.ps1" give one "vite". It also puts them in order.
  std::set<std::string> names;
  std::error_code ec;
  // The folder sits beside the package.json that was found, which need not be in `folder` itself.
  // If it can't be opened `ec` is set and the loop never starts.
  fs::directory_iterator it(file->parent_path() / "node_modules" / ".bin", ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    auto name = utf8::make_valid(it->path().filename().native());
    // The wrappers a Windows install adds beside each program.
    if (name.size() > 4 && (name.ends_with(".cmd") || name.ends_with(".ps1")))
      name.resize(name.size() - 4);
    names.insert(std::move(name));
  }
  std::vector<CompletionItem> items;
  for (const auto& name : names)
    items.push_back(quoted_item(name, "program", "node_modules", powershell));
  return items;
}

// Hosts keep the order in which they first appear, those of the config file before those of
// known_hosts, and a repeated name is dropped.
std::vector<CompletionItem> ssh_hosts(bool powershell) {
  auto home = home_folder();
  if (!home) return {};
  auto ssh = fs::path(*home) / ".ssh";
  std::vector<std::string> hosts;
  std::set<std::string, std::less<>> seen;
  auto add = [&](std::string_view host) {
    if (seen.insert(std::string(host)).second) hosts.emplace_back(host);
  };
  if (auto config = read_text_file(ssh / "config")) {
    for (auto line : text::split_lines(*config)) {
      auto words = words_of(line);
      if (words.empty() || text::ascii_lower(words[0]) != "host") continue;
      // A Host line may hold several names; those with "*", "?" or "!" are patterns and can't be
      // connected to.
      for (std::size_t i = 1; i < words.size(); ++i)
        if (words[i].find_first_of("*?!") == std::string_view::npos) add(words[i]);
    }
  }
  if (auto known = read_text_file(ssh / "known_hosts")) {
    for (auto line : text::split_lines(*known)) {
      auto words = words_of(line);
      // Skips comments, marker lines such as "@revoked" and hashed names, which begin with "|" and
      // can't be read back.
      if (words.empty() || words[0].starts_with('#') || words[0].starts_with('@') ||
          words[0].starts_with('|'))
        continue;
      std::string_view list = words[0];
      // The first field is a comma-separated list, with names on other ports in brackets:
      // "[alpha]:2222,beta" gives "alpha" and then "beta".
      while (true) {
        auto comma = list.find(',');
        auto part = list.substr(0, comma);
        while (part.starts_with('[')) part.remove_prefix(1);
        part = part.substr(0, part.find(']'));
        if (!part.empty()) add(part);
        if (comma == list.npos) break;
        list.remove_prefix(comma + 1);
      }
    }
  }
  std::vector<CompletionItem> items;
  for (auto& host : hosts)
    items.push_back(quoted_item(std::move(host), "host", std::nullopt, powershell));
  return items;
}

std::vector<CompletionItem> make_targets(const fs::path& folder) {
  std::optional<std::string> text;
  // The first of these that can be read is the one parsed; the names are not merged.
  for (auto name : {"Makefile", "makefile", "GNUmakefile"})
    if ((text = read_text_file(folder / name))) break;
  if (!text) return {};
  std::vector<CompletionItem> items;
  std::set<std::string, std::less<>> seen;
  for (auto line : text::split_lines(*text)) {
    // A leading dot marks special targets such as .PHONY.
    if (line.empty() || line.starts_with('#') || line.starts_with('.')) continue;
    std::size_t first = 0;
    // Indented lines are recipe commands or continuations, whose colons don't end a target.
    if (text::is_white_space(utf8::next(line, first))) continue;
    auto colon = line.find(':');
    // "CC := gcc" has "=" right after its colon and is an assignment, while "all: main.o" goes on
    // and gives "all".
    if (colon == line.npos || (colon + 1 < line.size() && line[colon + 1] == '=')) continue;
    auto target = text::trim(line.substr(0, colon));
    if (target.empty() || !std::all_of(target.begin(), target.end(), make_target_char)) continue;
    // A target may have several rules; the first one adds it.
    if (!seen.insert(std::string(target)).second) continue;
    items.push_back(CompletionItem::from_text(std::string(target), "target"));
  }
  return items;
}

std::vector<CompletionItem> python_module_items() {
  std::vector<CompletionItem> items;
  for (auto [name, description] : kPythonModules)
    items.push_back(
        CompletionItem::from_text(std::string(name), "command", std::string(description)));
  return items;
}

std::vector<std::string_view> extension_hints(std::string_view command) {
  // An empty command would match the unfilled slots of the first row.
  if (command.empty()) return {};
  // The first row that holds the exact, case-sensitive name decides. The views returned point at
  // literals, so callers may keep them.
  for (const auto& hint : kHints) {
    if (std::find(hint.commands.begin(), hint.commands.end(), command) == hint.commands.end())
      continue;
    std::vector<std::string_view> out;
    for (auto ext : hint.extensions)
      if (!ext.empty()) out.push_back(ext);
    return out;
  }
  return {};
}

}  // namespace tevask::complete
