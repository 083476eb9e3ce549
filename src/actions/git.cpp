/*
 * Runs Git as a child process and turns its text output into repository status, branch names and
 * yes-or-no answers. Every command goes through run_git_recorded, which also describes the run as
 * a step for the activity's details: git_status hands those steps to its caller, while run_git
 * drops them and keeps only the output or an error. The parsing relies on Git's untranslated
 * messages and, for status, on NUL-separated entries.
 */
#include "actions/git.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "platform/programs.hpp"

namespace tevask::actions {
namespace {

using activities::DetailStep;
using activities::GitChange;
using activities::GitNotInstalled;
using activities::GitNotRepository;
using activities::GitRepoStatus;
using activities::GitResult;
using activities::Param;
using activities::StepKind;

constexpr std::string_view kTimedOut = "Git no terminó en 120 segundos y se detuvo.";

// Joins with plain spaces and no quoting, for display; the step's args keep the exact boundaries
// between arguments.
std::string joined(const std::vector<std::string>& args) {
  std::string out = "git";
  for (const auto& a : args) out += " " + a;
  return out;
}

std::string trimmed(std::string_view s) {
  return std::string(text::trim(s));
}

// ahead/behind counts: an unsigned 32-bit decimal with an optional "+"; anything else is 0.
std::uint32_t count_of(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars stops at the first character that is not a digit, so the end is checked too: "12x"
  // gives 0, and so does 4294967296, which overflows.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return 0;
  return value;
}

// Takes the header without its "## ". From "main...origin/main [ahead 2, behind 1]" come branch
// main, upstream origin/main, ahead 2 and behind 1. A bracket such as "[gone]" matches neither
// word and leaves the counts as they were.
void read_branch_header(std::string_view rest, GitRepoStatus& status) {
  std::string_view branch = rest;
  std::optional<std::string_view> bracket;
  if (auto open = rest.find(" ["); open != rest.npos) {
    branch = rest.substr(0, open);
    auto inside = rest.substr(open + 2);
    while (inside.ends_with(']')) inside.remove_suffix(1);
    bracket = inside;
  }
  constexpr std::string_view kNoCommits = "No commits yet on ";
  if (branch.starts_with(kNoCommits)) {
    status.branch = std::string(branch.substr(kNoCommits.size()));
  } else if (branch.starts_with("HEAD (no branch)")) {
    // A detached HEAD is on no branch, so the name is left unset instead of showing Git's wording.
    status.branch.reset();
  } else if (auto dots = branch.find("..."); dots != branch.npos) {
    status.branch = std::string(branch.substr(0, dots));
    status.upstream = std::string(branch.substr(dots + 3));
  } else {
    status.branch = std::string(branch);
  }
  if (!bracket) return;
  std::string_view pieces = *bracket;
  while (true) {
    auto comma = pieces.find(", ");
    auto piece = pieces.substr(0, comma);
    if (piece.starts_with("ahead "))
      status.ahead = count_of(piece.substr(6));
    else if (piece.starts_with("behind "))
      status.behind = count_of(piece.substr(7));
    if (comma == pieces.npos) break;
    pieces.remove_prefix(comma + 2);
  }
}

GitChange change(std::string_view path, char code, std::optional<std::string> orig) {
  return {std::string(path), std::move(orig), std::string(1, code),
          std::string(git_change_label(code))};
}

std::string no_start(const host::StartFailure& f) {
  return "No se pudo ejecutar Git: " + f.description;
}

// An error here means that Git could not be run or its output not collected. A Git that ran and
// failed is a normal result with its exit code, which callers must check.
std::expected<GitOutput, host::StartFailure> run_job(const host::ChildSpec& job) {
  auto child = host::Child::start(job, {}, kGitTimeLimit);
  if (!child) return std::unexpected(child.error());
  auto out = host::collect(*child);
  if (!out) return std::unexpected(host::StartFailure{false, out.error()});
  GitOutput run{utf8::make_valid(out->out), utf8::make_valid(out->err),
                host::exit_code(out->status)};
  // A run stopped at the time limit still returns what it wrote; the notice goes on its own line
  // after any stderr text.
  if (out->timed_out) {
    if (!text::trim(run.stderr_text).empty()) run.stderr_text += "\n";
    run.stderr_text += kTimedOut;
  }
  return run;
}

}  // namespace

// Adds exactly one step to `details` whatever happens, even when the command could not be built or
// started; git_status counts on this when it takes the last one.
std::expected<GitOutput, host::StartFailure> run_git_recorded(const std::vector<std::string>& args,
                                                              const std::string& folder,
                                                              std::vector<DetailStep>& details,
                                                              platform::GitAsk ask) {
  auto started_at = std::chrono::steady_clock::now();
  auto job = platform::git_command({folder, args, ask, kGitTimeLimit});
  // Copied before the run so that the step can be filled in on either path; if no command could be
  // built, it shows the caller's arguments.
  std::vector<std::string> full = job ? job->args : args;

  std::expected<GitOutput, host::StartFailure> outcome;
  if (job) {
    // Keeps Git's messages in English: the code below looks for words such as "ahead " and "not a
    // git repository", which a translated Git would not print.
    job->env.insert(job->env.end(), {{"LC_ALL", "C"}, {"LANGUAGE", "C"}});
    outcome = run_job(*job);
  } else {
    outcome = std::unexpected(host::StartFailure(job.error()));
  }

  auto elapsed = std::chrono::steady_clock::now() - started_at;
  DetailStep step;
  step.kind = StepKind::Command;
  step.title = "Comando de Git";
  // The step names what really ran, our safety settings included.
  step.operation = joined(full);
  step.program = "git";
  step.args = std::move(full);
  step.cwd = utf8::make_valid(folder);
  step.duration_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  if (!outcome) {
    step.error = "No se pudo ejecutar «git»: " + outcome.error().description;
  } else {
    step.exit_code = outcome->exit_code;
    std::string shown = outcome->stdout_text;
    // Only the step's copy gets line feeds; the returned text keeps its NUL bytes, which
    // parse_porcelain splits on.
    std::replace(shown.begin(), shown.end(), '\0', '\n');
    step.output = std::move(shown);
    // Git also writes warnings and progress to stderr, so a step can carry this text along with
    // exit code 0.
    if (!text::trim(outcome->stderr_text).empty()) step.error = outcome->stderr_text;
  }
  details.push_back(std::move(step));
  return outcome;
}

std::string_view git_change_label(char code) {
  switch (code) {
    case 'M':
      return "Modificado";
    case 'A':
      return "Añadido";
    case 'D':
      return "Eliminado";
    case 'R':
      return "Renombrado";
    case 'C':
      return "Copiado";
    case 'T':
      return "Cambio de tipo";
    case 'U':
      return "Sin fusionar";
    case '?':
      return "Nuevo";
    default:
      return "Cambiado";
  }
}

// Past the limit a change is only counted, so list size plus `omitted` is the total. The counter
// stops at its maximum instead of wrapping to 0.
void push_git_change(std::vector<GitChange>& list, std::uint32_t& omitted, GitChange change) {
  if (list.size() < kMaxGitChanges)
    list.push_back(std::move(change));
  else if (omitted < UINT32_MAX)
    ++omitted;
}

// Each entry is two state letters, a space and a path: the first letter is the index, the second
// the working tree. " M a.txt" goes to unstaged, "M  a.txt" to staged and "MM a.txt" to both.
GitRepoStatus parse_porcelain(std::string_view out, std::string root) {
  GitRepoStatus status;
  status.root = std::move(root);
  std::vector<std::string_view> entries;
  while (true) {
    auto nul = out.find('\0');
    entries.push_back(out.substr(0, nul));
    if (nul == out.npos) break;
    out.remove_prefix(nul + 1);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto entry = entries[i];
    // Also drops the empty piece left after the final NUL.
    if (entry.size() < 3) continue;
    if (entry.starts_with("## ")) {
      read_branch_header(entry.substr(3), status);
      continue;
    }
    // Skips an entry with no path, or one whose fourth byte lies inside a UTF-8 character, where
    // the path would start midway.
    if (entry.size() == 3 || utf8::is_continuation(static_cast<unsigned char>(entry[3]))) continue;
    char x = entry[0], y = entry[1];
    auto path = entry.substr(3);
    std::optional<std::string> orig;
    // With -z a rename takes two entries, the new path and then the old one. The extra step of `i`
    // keeps the old path from being read as a change of its own.
    if (x == 'R' || x == 'C' || y == 'R' || y == 'C') {
      if (i + 1 < entries.size()) orig = std::string(entries[i + 1]);
      ++i;
    }
    // The conflict pairs tested below are AA, AU, DD, DU, UA, UD and UU. They must come before the
    // last branch, which would list them as staged.
    auto pair_is = [&](char a, std::string_view bs) { return x == a && bs.find(y) != bs.npos; };
    if (x == ' ' && y == ' ') continue;
    if (x == ' ') {
      push_git_change(status.unstaged, status.unstaged_omitted, change(path, y, std::move(orig)));
    } else if (x == '!' && y == '!') {
      continue;
    } else if (x == '?' && y == '?') {
      push_git_change(status.untracked, status.untracked_omitted, change(path, '?', std::nullopt));
    } else if (pair_is('A', "AU") || pair_is('D', "DU") || pair_is('U', "ADU")) {
      push_git_change(status.conflicted, status.conflicted_omitted,
                      change(path, 'U', std::nullopt));
    } else {
      // The old path goes with the staged half: "RM" gives a staged rename with its origin and an
      // unstaged modification without one.
      push_git_change(status.staged, status.staged_omitted, change(path, x, std::move(orig)));
      if (y != ' ')
        push_git_change(status.unstaged, status.unstaged_omitted, change(path, y, std::nullopt));
    }
  }
  // The omitted counters need no look, as they grow only once their list is full.
  status.clean = status.staged.empty() && status.unstaged.empty() && status.untracked.empty() &&
                 status.conflicted.empty();
  return status;
}

// Asks for the repository's root first, because that run tells apart a missing Git, a folder
// outside any repository and an ownership refusal; only then does it list the changes. Both steps
// stay in `details`, also when the result is an error.
GitStatusOutcome git_status(const std::string& folder) {
  GitStatusOutcome outcome{fail(""), {}};
  auto& details = outcome.details;
  auto top = run_git_recorded({"rev-parse", "--show-toplevel"}, folder, details);
  if (!top) {
    if (top.error().not_found)
      outcome.result =
          GitResult{GitNotInstalled{"Git no está instalado o no se encuentra en el PATH."}};
    else
      outcome.result = fail(no_start(top.error()));
    return outcome;
  }
  if (top->exit_code != 0) {
    // On macOS the system's `git` can start and then fail because the developer tools are absent,
    // so a missing Git must also be recognised from stderr, not just from a failed start.
    auto err = text::to_lower(top->stderr_text);
    auto has = [&](std::string_view s) { return err.find(s) != err.npos; };
    if (has("xcrun: error") || has("invalid active developer path") || has("command line tools"))
      outcome.result = GitResult{GitNotInstalled{
          "Git no está instalado. En macOS se instala con las herramientas de línea de comandos "
          "de Xcode (xcode-select --install)."}};
    else if (has("not a git repository") || has("no es un repositorio"))
      outcome.result = GitResult{GitNotRepository{utf8::make_valid(folder)}};
    else if (has("dubious ownership"))
      outcome.result = fail(
          "Git no confía en esta carpeta porque pertenece a otro usuario. Si es tuya, ejecuta en "
          "la terminal: git config --global --add safe.directory \"" +
          utf8::make_valid(folder) + "\"");
    else
      outcome.result = fail("Git devolvió un error: " + trimmed(top->stderr_text));
    return outcome;
  }
  auto root = trimmed(top->stdout_text);

  // -z leaves paths unquoted and ends them with NUL, --branch adds the "## " header, and
  // --untracked-files=all names each new file instead of only its folder.
  auto listed = run_git_recorded(
      {"status", "--porcelain=v1", "-z", "--branch", "--untracked-files=all"}, folder, details);
  if (!listed) {
    outcome.result = fail(no_start(listed.error()));
    return outcome;
  }
  if (listed->exit_code != 0) {
    outcome.result = fail("git status devolvió un error: " + trimmed(listed->stderr_text));
    return outcome;
  }
  auto status = parse_porcelain(listed->stdout_text, std::move(root));
  // The last step is the status run just recorded; the totals are attached to it, changes beyond
  // the list limit included.
  auto& params = details.back().params;
  auto count = [](const auto& list, std::uint32_t omitted) {
    return std::to_string(list.size() + omitted);
  };
  params.push_back(Param{"Preparados", count(status.staged, status.staged_omitted)});
  params.push_back(Param{"Pendientes", count(status.unstaged, status.unstaged_omitted)});
  params.push_back(Param{"Nuevos", count(status.untracked, status.untracked_omitted)});
  outcome.result = GitResult{std::move(status)};
  return outcome;
}

// For callers that want only the output: a non-zero exit becomes an error carrying Git's stderr.
Result<std::string> run_git(const std::string& folder, const std::vector<std::string>& args,
                            platform::GitAsk ask) {
  std::vector<DetailStep> dropped;
  auto out = run_git_recorded(args, folder, dropped, ask);
  if (!out) return fail(no_start(out.error()));
  if (out->exit_code != 0)
    return fail("Git no pudo completar la operación. " + trimmed(out->stderr_text));
  return std::move(out->stdout_text);
}

// True only if both Git queries succeed and agree; any failure counts as false. Symbolic links are
// not followed, so a link gives false even when its target is tracked.
bool tracked_unmodified(const std::filesystem::path& file) {
  std::error_code ec;
  if (std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::regular)
    return false;
  const std::string dir = file.parent_path().string();
  const std::string name = file.filename().string();
  // --error-unmatch makes Git fail for a file it does not track. Git runs in the file's own
  // folder, so the bare name is enough, and "--" keeps a name starting with a dash from being read
  // as an option.
  auto listed = run_git(dir, {"ls-files", "--error-unmatch", "--", name});
  if (!listed || listed->empty()) return false;
  // No output means that neither the index nor the working tree differs for this file.
  auto changed = run_git(dir, {"status", "--porcelain", "--ignored", "--", name});
  return changed && changed->empty();
}

// strip=2 removes "refs/heads/" and keeps the rest, so refs/heads/feature/x is listed as
// feature/x.
Result<std::vector<std::string>> list_local_branches(const std::string& folder) {
  auto out = run_git(folder, {"for-each-ref", "--format=%(refname:strip=2)", "refs/heads/"});
  if (!out) return fail(out.error());
  std::vector<std::string> names;
  std::string_view rest = *out;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    auto line = rest.substr(0, nl);
    // A carriage return is dropped only before a line feed; a last line without one is kept as it
    // is. Output ending in a line feed leaves `rest` empty, so no empty name is added.
    if (nl != rest.npos && line.ends_with('\r')) line.remove_suffix(1);
    names.emplace_back(line);
    if (nl == rest.npos) break;
    rest.remove_prefix(nl + 1);
  }
  return names;
}

// The name must match a listed local branch exactly before Git is asked to switch. --no-guess
// covers a branch that vanishes in between: Git then fails instead of creating one from a remote
// branch of the same name.
Result<void> switch_local_branch(const std::string& folder, const std::string& branch) {
  auto names = list_local_branches(folder);
  if (!names) return fail(names.error());
  if (std::find(names->begin(), names->end(), branch) == names->end())
    return fail("Esa rama local ya no existe.");
  auto out = run_git(folder, {"switch", "--no-guess", "--", branch}, platform::GitAsk::Asked);
  if (!out) return fail(out.error());
  return {};
}

}  // namespace tevask::actions
