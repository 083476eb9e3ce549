// The one quoting rule for every text completion inserts: a name from the disk or from another
// program stays one word of the shell's line and can add nothing to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tevask::complete {

// `text` ready to stand where the token began. Without an opening quote a text holding only
// safe characters stays as it is and anything else is single-quoted; an opening quote the user
// typed is continued in that quote's own rules. `keep_open` leaves the quote open so the user
// can go on typing inside it (folders).
//
// Safe, in shells other than PowerShell: ASCII letters and digits, "_ . / : @ % + = , -" and
// letters and numbers beyond ASCII. PowerShell quotes for white space and its 16 characters
// that mean something unquoted.
[[nodiscard]] std::string quote_for_shell(std::string_view text, std::optional<char> opening,
                                          bool keep_open, bool powershell);

// A relative path as an argument: one whose name starts with "-" gets "./" before it, so that
// the program reads a file called "-rf" as that file and not as its options.
[[nodiscard]] std::string as_argument_path(std::string path);

// A path as `quote_for_shell` gives it, except that a leading "~/" stays outside the quotes so
// the shell still expands it.
[[nodiscard]] std::string quote_path(std::string_view path, std::optional<char> opening,
                                     bool keep_open, bool powershell);

}  // namespace tevask::complete
