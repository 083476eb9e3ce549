// Which shell a terminal starts and the environment it gets.
#pragma once

#include <string>
#include <string_view>

#include "host/env.hpp"
#include "platform/shells.hpp"

namespace tevask::term {

// The one shell kind and launch are the platform's; the terminal only starts them.
using platform::launch_for;
using platform::ShellKind;
using platform::ShellLaunch;

// The file stem with its case kept; the whole text when it has none.
[[nodiscard]] std::string shell_name(std::string_view program);

// A shell whose locale names no UTF-8 gets LC_CTYPE=C.UTF-8, so it reads and prints the
// terminal's UTF-8. An overriding LC_ALL that is not UTF-8 gives way to LANG.
void ensure_utf8_locale(host::Environment& env);

}  // namespace tevask::term
