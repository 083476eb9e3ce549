/*
 * Checks which shell is chosen, with which arguments, and how shells are named for display. The
 * choice takes its program lookup as a function, which on_path builds from a fixed map, so these
 * cases do not depend on what the machine has installed. The closing checks use the process-wide
 * pick and the machine's own lookup, and clear the pick again.
 */
#include "platform/shells.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tevask::platform {
namespace {

// Programs "installed" for a case.
ProgramLookup on_path(std::map<std::string, std::string> found) {
  // The map moves into the closure, so the lookup owns its data after on_path returns. Names match
  // exactly, which is why login shells are entered under their full path.
  return [found = std::move(found)](std::string_view name) -> std::optional<std::string> {
    if (auto it = found.find(std::string(name)); it != found.end()) return it->second;
    return std::nullopt;
  };
}

TEST(ShellChoice, PickThenLoginShellThenBashThenSh) {
  const auto all = on_path({{"bash", "/usr/bin/bash"},
                            {"zsh", "/usr/bin/zsh"},
                            {"pwsh", "/opt/pwsh/pwsh"},
                            {"/bin/zsh", "/bin/zsh"},
                            {"/usr/bin/fish", "/usr/bin/fish"}});
  const auto only_sh = on_path({});
  struct Case {
    const char* why;
    std::optional<std::string> pick;
    std::optional<std::string_view> login;
    // A reference: the lookups above must outlive the table.
    const ProgramLookup& lookup;
    std::string program;
    ShellKind kind;
  };
  // "PWSH" does not match "pwsh", so the choice moves on to the login shell and, with none given,
  // to bash. "/bin/sh" comes back even when the lookup finds nothing, as the last resort.
  const Case cases[] = {
      {"the pick wins", "pwsh", "/bin/zsh", all, "/opt/pwsh/pwsh", ShellKind::PowerShell},
      {"a pick in capitals is not one", "PWSH", std::nullopt, all, "/usr/bin/bash",
       ShellKind::Bash},
      {"a pick not installed falls back", "zsh", std::nullopt, only_sh, "/bin/sh",
       ShellKind::Posix},
      {"login zsh", std::nullopt, "/bin/zsh", all, "/bin/zsh", ShellKind::Zsh},
      {"login fish is passed over", std::nullopt, "/usr/bin/fish", all, "/usr/bin/bash",
       ShellKind::Bash},
      {"no login shell", std::nullopt, std::nullopt, all, "/usr/bin/bash", ShellKind::Bash},
      {"nothing found", std::nullopt, "", only_sh, "/bin/sh", ShellKind::Posix},
  };
  for (const auto& c : cases) {
    auto launch = choose_shell(c.pick, c.login, c.lookup);
    EXPECT_EQ(launch.program, c.program) << c.why;
    EXPECT_EQ(launch.kind, c.kind) << c.why;
  }
  EXPECT_EQ(choose_shell("pwsh", std::nullopt, all).args, std::vector<std::string>{"-NoLogo"});
  EXPECT_TRUE(choose_shell("bash", std::nullopt, all).args.empty());
}

TEST(ShellChoice, NamesAndListAreStable) {
  EXPECT_EQ(shell_display_name("/usr/bin/bash"), "Bash");
  EXPECT_EQ(shell_display_name("/usr/bin/zsh"), "Zsh");
  EXPECT_EQ(shell_display_name("/opt/microsoft/powershell/7/pwsh"), "PowerShell 7");
  EXPECT_EQ(shell_display_name("C:/tools/pwsh.cmd"), "PowerShell 7");
  EXPECT_EQ(shell_display_name("/bin/sh"), "sh");
  using List = std::vector<ShellOption>;
  // The lookup answers for one name at a time, so the order of the list is set by shells_found.
  EXPECT_EQ(shells_found(on_path({{"pwsh", "/p"}, {"bash", "/b"}})),
            (List{{"bash", "Bash"}, {"pwsh", "PowerShell 7"}}));
  EXPECT_EQ(shells_found(on_path({})), List{});

  // The process-wide pick: set, read back, cleared; this machine's lookup honours it.
  set_shell_choice("bash");
  EXPECT_EQ(shell_choice(), "bash");
  // This machine may have no bash; then just setting and reading back is checked.
  if (resolve_shell_choice("bash")) {
    EXPECT_EQ(default_shell().kind, ShellKind::Bash);
  }
  // The pick would otherwise stay set for later tests in the same process.
  set_shell_choice(std::nullopt);
  EXPECT_EQ(shell_choice(), std::nullopt);
}

}  // namespace
}  // namespace tevask::platform
