// Whether a command line is delicate: whether it can delete or overwrite data, change the
// system, raise privileges, run arbitrary code, publish or install globally, or rewrite shared
// history. A fixed word-level rule set, not a parser of any one shell.
#pragma once

#include <string_view>

namespace tevask::policy {

// Pure, thread-safe, linear in the length of the text. An empty or blank text is not delicate.
//
// Besides the plain rules it looks through what hides the program a line really runs: leading
// keywords and wrappers (`do`, `time`, `env`, `nohup`, `timeout`, `xargs`…), brace blocks,
// `find -exec` targets, `python -m`, and treats as delicate what runs code it cannot see
// (`eval`, `source`, `.`, interpreters given inline code or fed from a pipe, shells reading
// their input) or edits files in place (`find -delete`, `sed -i`, `truncate`). A program path
// written in quotes with blanks in it names the program at its end: `& 'C:\Program
// Files\Git\bin\git.exe' push` is a git push.
[[nodiscard]] bool is_delicate_command(std::string_view command);

}  // namespace tevask::policy
