/*
 * Derives a shell's short name from its path and adjusts the locale variables in the environment
 * it is given.
 */
#include "term/launch.hpp"

#include "base/text.hpp"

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
  // "/bin/zsh-5.9" gives "zsh-5", while ".shell" stays whole.
  if (dot != file.npos && dot > 0) file = file.substr(0, dot);
  return std::string(file);
}

void ensure_utf8_locale(host::Environment& env) {
  std::string_view all = env.value("LC_ALL");
  std::string_view effective = !all.empty()                     ? all
                               : !env.value("LC_CTYPE").empty() ? env.value("LC_CTYPE")
                                                                : env.value("LANG");
  if (names_utf8(effective)) return;
  if (!all.empty()) {
    // Copied before LC_ALL is unset, since `all` is only a view. LC_ALL would override LC_CTYPE,
    // so it must go; its value moves to LANG to keep serving the other categories.
    std::string kept(all);
    env.unset("LC_ALL");
    env.set("LANG", kept);
  }
  env.set("LC_CTYPE", "C.UTF-8");
}

}  // namespace tevask::term
