// Whether a command line is delicate: whether it can delete or overwrite data, change the
// system, raise privileges, run code the line does not show, publish or install globally,
// rewrite shared history, or show the model a secret file. A line is normal only when it is
// read with certainty (as bash reads it, and as PowerShell reads it), stays inside a small
// subset of the shell's syntax, and every program in it is on the allow-list with every option
// and subcommand it uses known harmless by that program's own grammar.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tevask::policy {

// What the line's context can tell: the session's folder and its repository, and whether the
// terminal's shell was changed by an earlier line. Without it, every file a line would write
// counts as one that may exist, and a program started from a path is delicate.
struct RiskContext {
  std::filesystem::path folder;  // where the terminal stands; empty: unknown
  // Whether a path inside the folder is a file its git repository tracks, unmodified.
  std::function<bool(const std::filesystem::path&)> tracked_unmodified;
  bool shell_changed = false;  // an earlier line changed this terminal's shell
};

struct RiskVerdict {
  bool delicate = false;
  std::string reason;    // a short Spanish phrase for the person; empty when not delicate
  bool network = false;  // a program of the line reads from the network
  bool operator==(const RiskVerdict&) const = default;
};

// Pure but for looking at the files the context names; thread-safe. An empty or blank text
// is not delicate.
[[nodiscard]] RiskVerdict assess_command(std::string_view command, const RiskContext& context = {});

// The verdict from the text alone.
[[nodiscard]] bool is_delicate_command(std::string_view command);

// The same for a command line met inside another, `depth` lines down.
[[nodiscard]] bool is_delicate_command_at(std::string_view command, int depth);

// Whether running the line may leave its shell changed for the lines after it (an
// assignment, an alias, a function, an option, a sourced file), so that a later plain line
// may run something else than it reads.
[[nodiscard]] bool changes_shell_state(std::string_view command);

}  // namespace tevask::policy
