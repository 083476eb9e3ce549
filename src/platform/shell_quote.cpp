#include "platform/shell_quote.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "platform/shells.hpp"

namespace tevask::platform {
namespace {

// What may not stand as itself in a typed line: C0 (tab too: it completes), DEL, C1, the
// invisible direction marks and the embeddings, overrides and isolates.
bool needs_escape(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == utf8::kInvalidByte;
}

// PowerShell takes the typographic single quotes for quotes too.
bool powershell_quote(char32_t c) {
  return c == '\'' || c == 0x2018 || c == 0x2019 || c == 0x201A || c == 0x201B;
}

bool has_escapes(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size())
    if (needs_escape(utf8::next(text, pos))) return true;
  return false;
}

std::string single_quoted(std::string_view shell, std::string_view text) {
  bool ps = is_powershell(shell);
  std::string out = "'";
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    char32_t c = utf8::next(text, pos);
    auto bytes = text.substr(start, pos - start);
    if (ps && powershell_quote(c)) {
      out.append(bytes);
      out.append(bytes);
    } else if (!ps && c == '\'') {
      out += "'\\''";
    } else {
      out.append(bytes);
    }
  }
  return out + "'";
}

// bash and zsh: $'…' with \\, \' and \xHH or \uHHHH for the rest.
std::string ansi_c_quoted(std::string_view text) {
  std::string out = "$'";
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    char32_t c = utf8::next(text, pos);
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == utf8::kInvalidByte || c < 0x80) {
      if (needs_escape(c))
        out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[start]));
      else
        out += static_cast<char>(c);
    } else if (needs_escape(c)) {
      out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(c));
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out + "'";
}

// Any other shell, dash among them, may know no $'…': the text comes out of printf, inside
// double quotes so it stays one word. Every byte that printf's format would read as more than
// itself is given in octal, and so is a leading "-", which printf could take for an option.
std::string printf_quoted(std::string_view text) {
  std::string out = "\"$(printf '";
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    char32_t c = utf8::next(text, pos);
    if (c == '%') {
      out += "%%";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\'' || needs_escape(c) || (start == 0 && c == '-')) {
      for (char byte : text.substr(start, pos - start))
        out += fmt::format("\\{:03o}", static_cast<unsigned char>(byte));
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out + "')\"";
}

// PowerShell: ('…' + [char]0xHHHH + '…').
std::string powershell_joined(std::string_view text) {
  std::string out = "(";
  std::string run;
  bool first = true;
  auto add = [&](std::string part) {
    if (!first) out += "+";
    out += part;
    first = false;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    char32_t c = utf8::next(text, pos);
    if (!needs_escape(c)) {
      run.append(text.substr(start, pos - start));
      continue;
    }
    if (!run.empty()) add(single_quoted("pwsh", run));
    run.clear();
    auto code = c == utf8::kInvalidByte ? 0xFFFDu : static_cast<std::uint32_t>(c);
    add(fmt::format("[char]0x{:04X}", code));
  }
  if (!run.empty() || first) add(single_quoted("pwsh", run));
  return out + ")";
}

}  // namespace

bool is_powershell(std::string_view shell) {
  auto l = text::to_lower(shell);
  return l.find("powershell") != std::string::npos || l.find("pwsh") != std::string::npos;
}

QuoteStyle quote_style(std::string_view shell) {
  if (is_powershell(shell)) return QuoteStyle::PowerShell;
  auto kind = shell_kind_of(shell);
  if (kind == ShellKind::Bash || kind == ShellKind::Zsh) return QuoteStyle::AnsiC;
  return QuoteStyle::Printf;
}

std::string quote_for_shell(std::string_view shell, std::string_view text) {
  if (!has_escapes(text)) return single_quoted(shell, text);
  switch (quote_style(shell)) {
    case QuoteStyle::PowerShell:
      return powershell_joined(text);
    case QuoteStyle::AnsiC:
      return ansi_c_quoted(text);
    case QuoteStyle::Printf:
      break;
  }
  return printf_quoted(text);
}

}  // namespace tevask::platform
