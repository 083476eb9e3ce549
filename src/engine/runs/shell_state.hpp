// Which sessions' shells a typed line may have changed (a variable, an alias, a function, an
// option, a sourced file): later proposals typed there are delicate while the session lives.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tevask::engine {

// Called for every line typed into a session's terminal.
void note_typed_line(const std::string& session, std::string_view line);

// Whether `session` holds a changed shell, or with none given, whether any session does.
// `alive` tells which sessions still exist; the others are forgotten.
[[nodiscard]] bool shell_changed(const std::string* session,
                                 const std::function<bool(const std::string&)>& alive);

}  // namespace tevask::engine
