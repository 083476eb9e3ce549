// Saved commands as templates: the placeholders a text holds, the command line built from the
// values the user typed for them, and the folders a saved command is offered in.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "settings/records.hpp"

namespace tevask::policy {

inline constexpr std::size_t kMaxPlaceholderChars = 30;
inline constexpr std::size_t kMaxValueChars = 500;

using TemplateValues = std::map<std::string, std::string>;

// The distinct names of the template's placeholders ("{{", a name of letters, numbers, "_" or
// "-" with white space around it allowed, "}}"), in the order they first appear.
[[nodiscard]] std::vector<std::string> template_placeholders(std::string_view text);

// The template with every placeholder replaced by its trimmed value, quoted as one word for
// `shell` (the program of the terminal that will run the line) and for the quoting where the
// placeholder stands: inside the template's own double or single quotes the value closes them,
// stands quoted, and opens them again, so `echo "Hola {{nombre}}"` never expands the value. A value
// that is missing, or that holds a line break, another control character, a line or paragraph
// separator or a direction control, or more than 500 characters, refuses the whole fill. Values are
// never scanned for placeholders themselves.
[[nodiscard]] Result<std::string> fill_placeholders(std::string_view text,
                                                    const TemplateValues& values,
                                                    std::string_view shell);

// Whether `path` is `folder` or lies inside it, compared as folder keys at separator bounds.
[[nodiscard]] bool path_within(std::string_view path, std::string_view folder);

// A saved command with no folders is offered everywhere; otherwise in and below each of them.
[[nodiscard]] bool saved_command_visible(const settings::SavedCommand& command,
                                         std::string_view run_folder);

namespace windows {
// The same rule over the keys of a Windows build ("\" separators, case folded, a drive root
// holding every path of its drive).
[[nodiscard]] bool path_within(std::string_view path, std::string_view folder);
}  // namespace windows

}  // namespace tevask::policy
