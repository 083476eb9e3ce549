// Every git child of ours is built here, so that the options which keep a repository's own
// configuration from starting programs are written once. A folder that is only opened, looked
// at or completed in must run nothing its `.git/config` names: not a filter, a textconv or an
// external diff, a pager, a hook, a signing or credential program, an askpass or ssh command.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "host/child.hpp"

namespace tevask::platform {

// Unasked: a call the person did not ask for (a status, a list, a look at a diff), which runs
// nothing the repository names. Asked: an operation the person chose, such as switching
// branches, which keeps the repository's own checkout behaviour (its smudge filters included)
// and only never starts a file-system monitor.
enum class GitAsk : std::uint8_t { Unasked, Asked };

struct GitCall {
  std::string folder;             // where git runs
  std::vector<std::string> args;  // git's own options first, then the subcommand and its words
  GitAsk ask = GitAsk::Unasked;
  std::chrono::milliseconds limit{8'000};  // for learning the filter names
  std::string program = "git";
};

// Why a call was not built: git could not start, or its configuration could not be read in time.
struct GitUnbuilt : host::StartFailure {
  bool timed_out = false;  // git gave no answer within the call's limit
};

// The child of `call`, its arguments guarded and git's text output asked for in UTF-8. For an
// unasked call git first lists the filter drivers configured for the folder, so each is switched
// off by its name; when that list cannot be had (git missing or failing, too slow, a name the
// command line cannot carry) the call is not built: the failure says why.
[[nodiscard]] std::expected<host::ChildSpec, GitUnbuilt> git_command(const GitCall& call);

// The pure part of `git_command`: the whole argument list for `filters`.
[[nodiscard]] std::vector<std::string> guarded_git_args(const std::vector<std::string>& args,
                                                        const std::vector<std::string>& filters,
                                                        GitAsk ask);

// The driver names of `git config --null --name-only --get-regexp` output for "^filter\.": the
// text between a key's first and last dots, each once, in the listing's order.
[[nodiscard]] std::vector<std::string> filter_names(std::string_view listing);

}  // namespace tevask::platform
