// The git buttons of a block that shows a repository (stage, unstage, commit, pull, push,
// publish): each becomes one git command line typed into a live terminal of the block's folder,
// so the user sees it and its run is recorded in the block like any typed command.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "activities/results.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::engine {

struct GitOp {
  enum class Type : std::uint8_t { Stage, Unstage, Commit, Pull, Push, Publish };

  Type type = Type::Pull;
  std::vector<std::string> paths;  // Stage, Unstage
  std::string message;             // Commit
  std::string branch;              // Publish

  bool operator==(const GitOp&) const = default;
};

inline constexpr std::size_t kMaxCommitMessageChars = 200;

// The text with every double quote and the backslashes before it escaped as a Windows program
// splits its command line, for a message inside PowerShell's double-quoted argument.
[[nodiscard]] std::string escape_windows_arg(std::string_view text);

// Blocking: asks git whether the repository has a commit yet. A git that cannot start, or that
// does not answer in time, counts as "yes", since unstaging then only resets the index entry.
[[nodiscard]] bool repository_has_commit(const std::string& root);

// The line typed for `op` into a terminal running `shell`, after the checks of the operation
// against the block's last known status. Every value is checked before it is quoted: a control
// or bidirectional character refuses the operation.
[[nodiscard]] Result<std::string> git_op_line(const activities::GitRepoStatus& status,
                                              const GitOp& op, std::string_view shell,
                                              bool has_commit);

// Types the operation's line into a terminal of the block's folder. Blocking: it may open a
// terminal and wait for git. Success also when nothing was typed because the block was
// cancelled meanwhile.
[[nodiscard]] Result<void> run_git_op(const std::shared_ptr<AppState>& state, const std::string& id,
                                      const GitOp& op);

}  // namespace tevask::engine

namespace tevask::json {

template <>
struct Codec<engine::GitOp> {
  static Result<engine::GitOp> decode(const Json& v);
};

}  // namespace tevask::json
