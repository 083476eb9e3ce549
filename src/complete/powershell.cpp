/*
 * Serves parameter lists from a cache that background queries fill. The first request for a
 * command marks it as running and starts a thread; that thread runs a fixed script in PowerShell,
 * parses its tagged output lines into items and stores them under the lower-cased name. Callers
 * get none until then and are expected to ask again. The cache's mutex guards the entries on both
 * sides and is not held while the script runs.
 */
#include "complete/powershell.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "complete/background.hpp"
#include "complete/programs.hpp"
#include "complete/runner.hpp"
#include "host/private_dir.hpp"

namespace tevask::complete {
namespace {

constexpr std::string_view kGlossText =
#include "complete/parameter_glosses.inc"
    ;

// The command's name reaches the script only through TEVASK_COMMAND, never inside its text.
constexpr std::string_view kParameterScript = R"PS(
[Console]::OutputEncoding = [Text.Encoding]::UTF8
$ErrorActionPreference = 'SilentlyContinue'
$c = Get-Command -Name $env:TEVASK_COMMAND | Select-Object -First 1
if ($c -and $c.CommandType -eq 'Alias') { $c = $c.ResolvedCommand }
if (-not $c) { exit }
$skip = @([System.Management.Automation.Cmdlet]::CommonParameters) + 'UseTransaction'
$help = $null
try { $help = Get-Help -Name $c.Name -Full -ErrorAction Stop } catch { $help = $null }
foreach ($p in $c.Parameters.Values) {
  if ($skip -contains $p.Name) { continue }
  $d = ''
  if ($help) {
    $h = @($help.parameters.parameter) | Where-Object { $_.name -eq $p.Name } | Select-Object -First 1
    if ($h -and $h.description) { $d = (@($h.description) | ForEach-Object { $_.Text }) -join ' ' }
  }
  $t = if ($p.SwitchParameter) { 'switch' } else { $p.ParameterType.Name }
  "TEVASK`t$($p.Name)`t$t`t$($d -replace '\s+', ' ')"
}
)PS";

// Built at the first call and kept for the life of the process. A line is split at its first blank
// into a parameter name and its explanation, both views into kGlossText. Look-ups use the
// lower-cased name, so the names in the table must be lower case to be found.
const std::map<std::string_view, std::string_view, std::less<>>& glosses() {
  static const auto* table = [] {
    auto* map = new std::map<std::string_view, std::string_view, std::less<>>();
    for (auto line : text::split_lines(kGlossText)) {
      auto blank = line.find(' ');
      if (blank != line.npos) map->emplace(line.substr(0, blank), line.substr(blank + 1));
    }
    return map;
  }();
  return *table;
}

// The last resort for a parameter with neither a gloss nor help text; a type not listed, such as
// Hashtable, becomes "Valor (Hashtable)".
std::string type_word(std::string_view type) {
  if (type == "Byte" || type == "Int16" || type == "Int32" || type == "Int64" || type == "UInt32")
    return "Número";
  if (type == "switch") return "Interruptor (sin valor)";
  if (type == "String") return "Texto";
  if (type == "Int32[]") return "Uno o varios números";
  if (type == "String[]") return "Uno o varios textos";
  if (type == "DateTime") return "Fecha";
  if (type == "ScriptBlock") return "Bloque de código { … }";
  return "Valor (" + std::string(type) + ")";
}

// The help's first sentence without its full stops, at most 90 characters.
std::string first_sentence(std::string_view description) {
  // Without a ". " the search gives npos and the whole description is taken.
  auto sentence = text::trim(description.substr(0, description.find(". ")));
  while (sentence.ends_with('.')) sentence.remove_suffix(1);
  if (text::char_count(sentence) <= 90) return std::string(sentence);
  // A sentence of 95 characters keeps 89, and the ellipsis makes it 90.
  return std::string(text::first_chars(sentence, 89)) + "…";
}

// A command has three states here: no entry (not asked), an entry without a value (running) and a
// list, possibly empty (finished).
struct ParameterCache {
  std::mutex mutex;
  // None while the command's query runs.
  std::map<std::string, std::optional<std::vector<CompletionItem>>, std::less<>> entries;
};

// Never destroyed: query threads may store while the process exits.
ParameterCache& cache() {
  static ParameterCache* c = new ParameterCache();
  return *c;
}

}  // namespace

std::optional<std::vector<CompletionItem>> powershell_parameters(std::string_view command) {
  auto key = text::to_lower(command);
  auto& c = cache();
  {
    // Looking up and marking happen under one lock, so two requests at once can't both start a
    // query. The lock is let go before the thread starts because storing the result takes the same
    // mutex.
    std::lock_guard lock(c.mutex);
    if (auto it = c.entries.find(key); it != c.entries.end()) return it->second;
    c.entries.emplace(key, std::nullopt);
  }
  // The thread gets its own copy of the name, since the caller's view may be gone by the time it
  // runs.
  bool started = run_in_background(
      [command = std::string(command), key] { query_powershell_parameters(command, key); });
  // Without this the mark would stay and the command would look as if it were running for good;
  // erasing it lets a later request try again.
  if (!started) {
    std::lock_guard lock(c.mutex);
    c.entries.erase(key);
  }
  return std::nullopt;
}

void query_powershell_parameters(const std::string& command, const std::string& key,
                                 std::chrono::milliseconds limit) {
  std::vector<CompletionItem> items;
  auto program = find_program("pwsh");
  if (!program) program = find_program("powershell");
  if (program) {
    auto child = program_command(*program);
    child.args = {"-NoLogo", "-NonInteractive", "-Command", std::string(kParameterScript)};
    child.env.emplace_back("TEVASK_COMMAND", command);
    child.cwd = host::children_folder().string();
    if (auto ran = run_with_timeout(child, limit)) {
      auto text = utf8::make_valid(ran->stdout_bytes);
      for (auto line : text::split_lines(text))
        if (auto item = parse_parameter_line(line)) items.push_back(std::move(*item));
    }
  }
  auto& c = cache();
  std::lock_guard lock(c.mutex);
  // Stored even when no shell was found or the run gave nothing: an empty list replaces the
  // running mark, so callers stop waiting.
  c.entries[key] = std::move(items);
}

std::optional<CompletionItem> parse_parameter_line(std::string_view line) {
  line = text::trim_end(line);
  // Seven is the tag's six letters and its tab. Other text a shell prints lacks the tag and is
  // dropped.
  if (line.size() < 7 || !line.starts_with("TEVASK\t")) return std::nullopt;
  line.remove_prefix(7);
  auto tab = line.find('\t');
  if (tab == line.npos) return std::nullopt;
  auto name = line.substr(0, tab);
  auto rest = line.substr(tab + 1);
  auto second = rest.find('\t');
  // If trimming took the tab before an empty description, `second` is npos and the type is the
  // whole rest.
  auto type = rest.substr(0, second);
  auto description = second == rest.npos ? std::string_view() : rest.substr(second + 1);
  if (name.empty() || text::contains_space(name)) return std::nullopt;
  std::string detail;
  // The gloss wins over the help sentence, and the type word fills in when both are absent: a
  // Depth line with type UInt32 and no description gives "-Depth" with "Número", unless the table
  // explains it.
  if (auto gloss = glosses().find(text::to_lower(name)); gloss != glosses().end())
    detail = gloss->second;
  else if (auto sentence = first_sentence(description); !sentence.empty())
    detail = std::move(sentence);
  else
    detail = type_word(type);
  auto option = "-" + std::string(name);
  return CompletionItem{option, option, "option", std::move(detail)};
}

std::size_t parameter_gloss_count() {
  return glosses().size();
}

}  // namespace tevask::complete
