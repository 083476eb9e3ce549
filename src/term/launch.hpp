// Which shell a terminal starts and the environment it gets.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tevask::term {

enum class ShellKind { PowerShell, Bash, Zsh, Other };

// A shell to start: the caller maps the user's shell choice to one of these.
struct ShellLaunch {
  std::string program;  // absolute path
  ShellKind kind = ShellKind::Other;
  std::vector<std::string> args;  // used as they are by zsh and the other kind
  // Variables set over the process environment before the terminal's own.
  std::vector<std::pair<std::string, std::string>> env;
};

// The kind named by the program's file stem, compared in lower case.
[[nodiscard]] ShellKind shell_kind_of(std::string_view program);
[[nodiscard]] ShellLaunch launch_for(std::string program, std::vector<std::string> args = {});

// The file stem with its case kept; the whole text when it has none.
[[nodiscard]] std::string shell_name(std::string_view program);

// An environment in "NAME=value" form where a later setting replaces an earlier one in place.
class Environment {
 public:
  explicit Environment(std::vector<std::string> entries = {}) : entries_(std::move(entries)) {}
  // The process's own environment.
  [[nodiscard]] static Environment current();

  void set(std::string_view name, std::string_view value);
  void unset(std::string_view name);
  [[nodiscard]] const std::string* get(std::string_view name) const;
  [[nodiscard]] const std::vector<std::string>& entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
};

// A shell whose locale names no UTF-8 gets LC_CTYPE=C.UTF-8, so it reads and prints the
// terminal's UTF-8. An overriding LC_ALL that is not UTF-8 gives way to LANG.
void ensure_utf8_locale(Environment& env);

}  // namespace tevask::term
