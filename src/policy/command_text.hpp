// The checks every command text passes before it is stored or typed into a terminal.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tevask::policy {

inline constexpr std::size_t kMaxCommandChars = 4000;

// Whether a tab stands as itself (refused) or is a value's, which quoting spells with escapes.
enum class Tabs : bool { Typed, Spelt };

// Whether the text holds a character no typed line may carry (the set below) or bytes that
// are not UTF-8. Line feed passes.
[[nodiscard]] bool has_refused(std::string_view text, Tabs tabs = Tabs::Typed);

// Trimmed; not empty, at most 4000 characters, valid UTF-8 and free of characters that would
// make the terminal show or run something else than the text reads: the C0 controls but line
// feed (tab among them: the line editor acts on it), DEL, the C1 controls, the line and
// paragraph separators and the bidirectional controls. Line feeds pass; each line is then typed
// on its own. Gives the trimmed text.
[[nodiscard]] Result<std::string> validate_command_text(std::string_view command);

// The command of a proposal, which must be one line: the same checks, with a line feed or a
// carriage return refused as "El comando propuesto ocupa varias líneas." before the other
// characters are looked at.
[[nodiscard]] Result<std::string> validate_proposed_command(std::string_view command);

// One value put into a typed command line (a path, a branch, a message): valid UTF-8, one line,
// and free of the characters `validate_command_text` refuses but tab, which quoting spells with
// the shell's escapes, so no tab reaches the line editor.
[[nodiscard]] Result<void> validate_typed_value(std::string_view value);

}  // namespace tevask::policy
