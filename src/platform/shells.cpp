/*
 * Picks the program and arguments for a new terminal from a small table of known shells, the
 * stored pick and the login shell. default_shell gathers the process's state and hands it to
 * choose_shell, which works only from its arguments, including the lookup function. Only the pick
 * is shared between threads, and it is read and replaced under a lock. Since each call looks the
 * program up again, a shell installed or removed in between changes the result.
 */
#include "platform/shells.hpp"

#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "base/text.hpp"
#include "platform/programs.hpp"

namespace tevask::platform {
namespace {

struct Candidate {
  std::string_view id;
  std::string_view name;
  ShellKind kind;
};

// Each id serves as the stored pick, the name looked up and the key for display names, so it must
// be the program's own lower-case file name. The order here is the order of the list offered.
constexpr Candidate kCandidates[] = {
    {"bash", "Bash", ShellKind::Bash},
    {"zsh", "Zsh", ShellKind::Zsh},
    {"pwsh", "PowerShell 7", ShellKind::PowerShell},
};

constexpr std::string_view kFallback = "/bin/sh";

// Guards the pick below; readers share it, and a writer holds it alone.
std::shared_mutex choice_lock;
std::optional<std::string> choice;

std::string_view file_name(std::string_view program) {
  auto slash = program.rfind('/');
  return slash == std::string_view::npos ? program : program.substr(slash + 1);
}

const Candidate* candidate_for_name(std::string_view name) {
  for (const auto& c : kCandidates)
    if (c.id == name) return &c;
  return nullptr;
}

ShellLaunch launch_of(std::string program, ShellKind kind) {
  ShellLaunch launch{std::move(program), {}, kind, {}};
  if (kind == ShellKind::PowerShell) launch.args = {"-NoLogo"};
  return launch;
}

// An id outside the table is turned away before the lookup, so a stored path such as "/tmp/x" is
// never resolved as a pick.
std::optional<std::string> resolve_with(std::string_view id, const ProgramLookup& lookup) {
  if (candidate_for_name(id) == nullptr) return std::nullopt;
  return lookup(id);
}

// The name up to its last dot, unless that dot starts the name.
std::string_view stem_of(std::string_view program) {
  auto name = file_name(program);
  auto dot = name.rfind('.');
  return dot == 0 || dot == std::string_view::npos ? name : name.substr(0, dot);
}

}  // namespace

// "/opt/bin/Bash.exe" is Bash, but "bash-5.2" has the stem "bash-5" and so counts as Posix.
ShellKind shell_kind_of(std::string_view program) {
  auto stem = text::ascii_lower(stem_of(program));
  if (stem == "powershell" || stem == "pwsh") return ShellKind::PowerShell;
  if (stem == "bash") return ShellKind::Bash;
  if (stem == "zsh") return ShellKind::Zsh;
  return ShellKind::Posix;
}

ShellLaunch launch_for(std::string program, std::vector<std::string> args) {
  // Must be worked out before the program is moved from in the next statement.
  auto kind = shell_kind_of(program);
  return {std::move(program), std::move(args), kind, {}};
}

void set_shell_choice(std::optional<std::string> id) {
  std::unique_lock lock(choice_lock);
  choice = std::move(id);
}

std::optional<std::string> shell_choice() {
  std::shared_lock lock(choice_lock);
  return choice;
}

std::optional<std::string> resolve_shell_choice(std::string_view id) {
  return resolve_with(id, find_executable);
}

ShellLaunch choose_shell(const std::optional<std::string>& pick,
                         std::optional<std::string_view> login_shell, const ProgramLookup& lookup) {
  // A pick that is unknown or no longer found is no error: the choice goes on as if none had been
  // made.
  if (pick) {
    if (const auto* c = candidate_for_name(*pick))
      if (auto program = resolve_with(*pick, lookup))
        return launch_of(std::move(*program), c->kind);
  }
  // $SHELL counts only when it names bash or zsh: other login shells get no integration.
  if (login_shell && !login_shell->empty()) {
    const auto* c = candidate_for_name(file_name(*login_shell));
    // The lookup gets the whole value, not just the file name, so "/usr/local/bin/zsh" starts that
    // very file and not the first zsh on PATH. If it cannot be found, bash is tried next.
    if (c != nullptr && c->kind != ShellKind::PowerShell)
      if (auto program = lookup(*login_shell)) return launch_of(std::move(*program), c->kind);
  }
  if (auto bash = lookup("bash")) return launch_of(std::move(*bash), ShellKind::Bash);
  // Returned without a lookup, so the caller gets a launch in every case, though nothing here has
  // checked that the program exists.
  return launch_of(std::string(kFallback), ShellKind::Posix);
}

ShellLaunch default_shell() {
  const char* login = std::getenv("SHELL");
  // The pick is copied out, so the lookups run without the lock.
  return choose_shell(shell_choice(), login ? std::optional<std::string_view>(login) : std::nullopt,
                      find_executable);
}

// "/usr/bin/zsh" shows as "Zsh" and "/usr/bin/fish" as "fish". "powershell" is not an id in the
// table, so it shows under its file name. A path ending in "/" has no file name and is shown
// whole.
std::string shell_display_name(std::string_view program) {
  auto name = file_name(program);
  auto stem = text::ascii_lower(stem_of(program));
  if (const auto* c = candidate_for_name(stem)) return std::string(c->name);
  return std::string(name.empty() ? program : name);
}

std::string shell_display_name() {
  return shell_display_name(default_shell().program);
}

std::vector<ShellOption> shells_found(const ProgramLookup& lookup) {
  std::vector<ShellOption> out;
  for (const auto& c : kCandidates)
    if (resolve_with(c.id, lookup)) out.push_back({std::string(c.id), std::string(c.name)});
  return out;
}

std::vector<ShellOption> available_shells() {
  return shells_found(find_executable);
}

}  // namespace tevask::platform
