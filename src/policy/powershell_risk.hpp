// Reading a command line as PowerShell (and cmd) read it, with a word-level reader of our own:
// Unicode blanks and dashes, backtick escapes, script blocks, the call operator, member calls.
#pragma once

#include <string_view>

namespace tevask::policy {

// Whether the line is delicate as PowerShell or cmd would run it. Pure, thread-safe, linear in
// the length of the text; an empty or blank text is not delicate.
//
// Besides the shared rules it looks through what hides the program a line really runs: leading
// keywords and wrappers, brace blocks, `find -exec` targets, `python -m`, and treats as delicate
// what runs code it cannot see (`eval`, `source`, `.`, interpreters given inline code or fed from
// a pipe, shells reading their input), member calls that are not plain reads ("$f.Delete()",
// "[IO.File]::Delete(…)"), and edits in place. A program path written in quotes with blanks in
// it names the program at its end: `& 'C:\Program Files\Git\bin\git.exe' push` is a git push.
[[nodiscard]] bool powershell_delicate(std::string_view command);

}  // namespace tevask::policy
