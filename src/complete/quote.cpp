/*
 * Turns a name or path into text for insertion in a POSIX shell or PowerShell line.
 * quote_for_shell lets needs_quotes scan the text, then copies it through the single or double
 * quote writer; quote_path first splits off a leading "~/" and sends the rest the same way. No
 * state is kept between calls: the powershell flag alone selects the rules at each stage.
 */
#include "complete/quote.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace tevask::complete {
namespace {

bool posix_safe(char32_t c) {
  if (c < 0x80)
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::u32string_view(U"_./:@%+=,-").find(c) != std::u32string_view::npos;
  // The marker for an invalid byte is ruled out before the letter test, so a POSIX name with
  // broken UTF-8 gets quoted.
  return c != utf8::kInvalidByte && text::is_letter_or_number(c);
}

// PowerShell also takes the typographic quotes for quotes.
bool powershell_single_quote(char32_t c) {
  return c == '\'' || (c >= 0x2018 && c <= 0x201B);
}
bool powershell_double_quote(char32_t c) {
  return c == '"' || (c >= 0x201C && c <= 0x201E);
}

bool powershell_special(char32_t c) {
  return text::is_white_space(c) || powershell_single_quote(c) || powershell_double_quote(c) ||
         std::u32string_view(U"&;|()$`[]{},#@").find(c) != std::u32string_view::npos;
}

bool needs_quotes(std::string_view text, bool powershell) {
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = utf8::next(text, pos);
    // The two sides default in opposite ways: PowerShell quotes for listed characters, POSIX for
    // whatever is not listed as safe.
    if (powershell ? powershell_special(c) : !posix_safe(c)) return true;
  }
  return false;
}

// The text inside single quotes: a single quote ends them, so it is written the shell's way.
void append_single_quoted(std::string& out, std::string_view text, bool powershell) {
  for (std::size_t pos = 0; pos < text.size();) {
    auto start = pos;
    char32_t c = utf8::next(text, pos);
    // The original bytes are copied, not re-encoded, so invalid UTF-8 survives unchanged. For it's
    // the result inside the quotes is it''s in PowerShell and it'\''s elsewhere.
    auto bytes = text.substr(start, pos - start);
    if (powershell && powershell_single_quote(c))
      out.append(bytes).append(bytes);
    else if (!powershell && c == '\'')
      out += "'\\''";
    else
      out += bytes;
  }
}

void append_double_quoted(std::string& out, std::string_view text, bool powershell) {
  for (std::size_t pos = 0; pos < text.size();) {
    auto start = pos;
    char32_t c = utf8::next(text, pos);
    if (powershell) {
      // The backtick is PowerShell's escape, so a$b becomes a`$b there and a\$b in a POSIX shell.
      if (c == '`' || c == '$' || powershell_double_quote(c)) out += '`';
    } else if (c == '\\' || c == '"' || c == '$' || c == '`') {
      out += '\\';
    }
    out += text.substr(start, pos - start);
  }
}

}  // namespace

std::string quote_for_shell(std::string_view text, std::optional<char> opening, bool keep_open,
                            bool powershell) {
  // An opening quote forces the quoted form even for a safe text, because the result replaces the
  // token from that quote on.
  if (!opening && (text.empty() || !needs_quotes(text, powershell))) return std::string(text);
  char quote = opening.value_or('\'');
  std::string out(1, quote);
  if (quote == '"')
    append_double_quoted(out, text, powershell);
  else
    append_single_quoted(out, text, powershell);
  if (!keep_open) out += quote;
  return out;
}

std::string quote_path(std::string_view path, std::optional<char> opening, bool keep_open,
                       bool powershell) {
  if (!path.starts_with("~/")) return quote_for_shell(path, opening, keep_open, powershell);
  // A quoted tilde would not expand, so ~/my dir becomes ~/'my dir'.
  auto rest = path.substr(2);
  if (rest.empty() && !opening) return "~/";
  return "~/" + quote_for_shell(rest, opening, keep_open, powershell);
}

std::string as_argument_path(std::string path) {
  if (path.starts_with('-')) path.insert(0, "./");
  return path;
}

}  // namespace tevask::complete
