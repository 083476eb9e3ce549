#include "term/launch.hpp"

#include <algorithm>

#include "base/text.hpp"

extern char** environ;

namespace tevask::term {
namespace {

bool names_utf8(std::string_view value) {
  auto l = text::ascii_lower(value);
  return l.find("utf-8") != l.npos || l.find("utf8") != l.npos;
}

}  // namespace

std::string shell_name(std::string_view program) {
  auto slash = program.rfind('/');
  auto file = slash == program.npos ? program : program.substr(slash + 1);
  if (file.empty() || file == "." || file == "..") return std::string(program);
  // The stem: the name up to its last dot, unless that dot starts the name.
  auto dot = file.rfind('.');
  if (dot != file.npos && dot > 0) file = file.substr(0, dot);
  return std::string(file);
}

ShellKind shell_kind_of(std::string_view program) {
  auto stem = text::ascii_lower(shell_name(program));
  if (stem == "powershell" || stem == "pwsh") return ShellKind::PowerShell;
  if (stem == "bash") return ShellKind::Bash;
  if (stem == "zsh") return ShellKind::Zsh;
  return ShellKind::Other;
}

ShellLaunch launch_for(std::string program, std::vector<std::string> args) {
  auto kind = shell_kind_of(program);
  return {std::move(program), kind, std::move(args), {}};
}

Environment Environment::current() {
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    if (std::string_view(*e).find('=') != std::string_view::npos) entries.emplace_back(*e);
  return Environment(std::move(entries));
}

const std::string* Environment::get(std::string_view name) const {
  for (const auto& e : entries_)
    if (e.size() > name.size() && e[name.size()] == '=' && e.starts_with(name)) return &e;
  return nullptr;
}

void Environment::set(std::string_view name, std::string_view value) {
  std::string entry = std::string(name) + "=" + std::string(value);
  bool placed = false;
  // Later duplicates of the name go, so the child sees one value.
  std::erase_if(entries_, [&](std::string& e) {
    if (!(e.size() > name.size() && e[name.size()] == '=' && e.starts_with(name))) return false;
    if (placed) return true;
    e = entry;
    placed = true;
    return false;
  });
  if (!placed) entries_.push_back(std::move(entry));
}

void Environment::unset(std::string_view name) {
  std::erase_if(entries_, [&](const std::string& e) {
    return e.size() > name.size() && e[name.size()] == '=' && e.starts_with(name);
  });
}

void ensure_utf8_locale(Environment& env) {
  auto value = [&](std::string_view name) -> std::string_view {
    const auto* e = env.get(name);
    return e ? std::string_view(*e).substr(name.size() + 1) : std::string_view();
  };
  std::string_view all = value("LC_ALL");
  std::string_view effective = !all.empty()                 ? all
                               : !value("LC_CTYPE").empty() ? value("LC_CTYPE")
                                                            : value("LANG");
  if (names_utf8(effective)) return;
  if (!all.empty()) {
    std::string kept(all);
    env.unset("LC_ALL");
    env.set("LANG", kept);
  }
  env.set("LC_CTYPE", "C.UTF-8");
}

}  // namespace tevask::term
