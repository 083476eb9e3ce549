// Which shell new terminals start: the user's pick when it can be found, else $SHELL when it is
// bash or zsh, else bash, else /bin/sh. The pick is resolved again on every call.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tevask::platform {

// Which integration a shell gets and how a text is quoted for it; Posix gets no integration.
enum class ShellKind { Bash, Zsh, PowerShell, Posix };

// The kind a program's file stem names, compared in lower case: "bash", "zsh", "pwsh" or
// "powershell"; every other program is Posix.
[[nodiscard]] ShellKind shell_kind_of(std::string_view program);

// A shell to start in a terminal.
struct ShellLaunch {
  std::string program;            // an absolute path
  std::vector<std::string> args;  // used as they are by zsh and the Posix kind
  ShellKind kind = ShellKind::Posix;
  // Variables set over the process environment before the terminal's own.
  std::vector<std::pair<std::string, std::string>> env;
};

// A launch of `program` with the kind its name gives.
[[nodiscard]] ShellLaunch launch_for(std::string program, std::vector<std::string> args = {});

// One entry of the settings screen's list; `id` is what `set_shell` stores.
struct ShellOption {
  std::string id;
  std::string name;
  bool operator==(const ShellOption&) const = default;
};

// Replaces the process-wide pick; none means automatic. Callers check the id first.
void set_shell_choice(std::optional<std::string> id);
[[nodiscard]] std::optional<std::string> shell_choice();

// The program a pick names ("bash", "zsh", "pwsh", compared exactly), when it is on PATH.
[[nodiscard]] std::optional<std::string> resolve_shell_choice(std::string_view id);
[[nodiscard]] ShellLaunch default_shell();
// "Bash", "Zsh", "PowerShell 7", or the program's file name.
[[nodiscard]] std::string shell_display_name();
[[nodiscard]] std::string shell_display_name(std::string_view program);
// The candidates found on PATH, in the order bash, zsh, pwsh.
[[nodiscard]] std::vector<ShellOption> available_shells();

// The same rules over a given program lookup and login shell, for callers and tests that must
// not depend on this process's PATH.
using ProgramLookup = std::function<std::optional<std::string>(std::string_view)>;
[[nodiscard]] ShellLaunch choose_shell(const std::optional<std::string>& pick,
                                       std::optional<std::string_view> login_shell,
                                       const ProgramLookup& lookup);
[[nodiscard]] std::vector<ShellOption> shells_found(const ProgramLookup& lookup);

}  // namespace tevask::platform
