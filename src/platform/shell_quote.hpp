// Texts put into a command line typed into a terminal's shell, quoted so that each stays one word
// and nothing in it can end the line, add a command or hide what runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tevask::platform {

// True for a PowerShell session (its lower-cased shell name holds "powershell" or "pwsh").
[[nodiscard]] bool is_powershell(std::string_view shell);

// How a shell spells what single quotes cannot hold: $'…' for bash and zsh, [char] codes for
// PowerShell, and printf for every other shell, which may know only POSIX quoting.
enum class QuoteStyle : std::uint8_t { AnsiC, PowerShell, Printf };
[[nodiscard]] QuoteStyle quote_style(std::string_view shell);

// `text` as one word of the shell's command line, on one line: single-quoted, and a text with
// control characters or bidirectional controls spelt with the shell's escapes instead (printf's
// form drops the text's final line feeds).
[[nodiscard]] std::string quote_for_shell(std::string_view shell, std::string_view text);

}  // namespace tevask::platform
