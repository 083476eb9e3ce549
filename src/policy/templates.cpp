#include "policy/templates.hpp"

#include <algorithm>
#include <optional>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "platform/folders.hpp"
#include "platform/shell_quote.hpp"
#include "policy/command_text.hpp"

namespace tevask::policy {
namespace {

bool valid_name(std::string_view name) {
  if (name.empty()) return false;
  std::size_t count = 0;
  for (std::size_t i = 0; i < name.size();) {
    char32_t c = utf8::next(name, i);
    if (c == utf8::kInvalidByte) return false;
    if (c != '_' && c != '-' && !text::is_letter_or_number(c)) return false;
    if (++count > kMaxPlaceholderChars) return false;
  }
  return true;
}

// The placeholder whose "{{" is at `open`: its trimmed name and the position after its "}}".
// None for an unclosed "{{" (`closed` false) or an invalid candidate.
struct Candidate {
  bool closed = false;
  std::optional<std::string_view> name;
  std::size_t end = 0;
};

Candidate candidate_at(std::string_view text, std::size_t open) {
  auto close = text.find("}}", open + 2);
  if (close == std::string_view::npos) return {};
  auto name = text::trim(text.substr(open + 2, close - open - 2));
  Candidate c{true, std::nullopt, close + 2};
  if (valid_name(name)) c.name = name;
  return c;
}

bool one_line(std::string_view value) {
  return value.find_first_of("\r\n") == std::string_view::npos &&
         !has_refused(value, Tabs::Spelt) && text::char_count(value) <= kMaxValueChars;
}

// Where a placeholder stands in the template, as the shell reads it: the fill closes what is
// open around it, so a value is data whatever its characters, and opens it again after.
class QuoteContext {
 public:
  explicit QuoteContext(bool powershell) : powershell_(powershell) {}

  void advance(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
      const char32_t c = utf8::next(text, i);
      powershell_ ? step_powershell(c) : step_posix(c);
    }
  }

  // The value, already quoted as a word of its own, put where the scan stands; none when it
  // cannot stand there (a tab inside PowerShell's single quotes, which have no escapes).
  std::optional<std::string> place(std::string_view value, std::string_view word) {
    // An escape left open before the placeholder would take the value's first character; a
    // second escape character makes the pair a literal one instead.
    std::string out;
    if (escaped_) out += powershell_ ? "`" : "\\";
    escaped_ = false;
    switch (state_) {
      case State::Outside:
        return out + std::string(word);
      case State::Single:
        if (!powershell_) return out + "'" + std::string(word) + "'";
        if (value.find('\t') != std::string_view::npos) return std::nullopt;
        return out + doubled_single(value);
      case State::AnsiC:
        return out + "'" + std::string(word) + "$'";
      case State::Double:
        if (!powershell_) return out + "\"" + std::string(word) + "\"";
        return out + escaped_double(value);
    }
    return std::nullopt;
  }

 private:
  enum class State { Outside, Single, Double, AnsiC };

  void step_posix(char32_t c) {
    const bool after_dollar = dollar_;
    dollar_ = false;
    if (escaped_) {
      escaped_ = false;
      return;
    }
    switch (state_) {
      case State::Single:
        if (c == '\'') state_ = State::Outside;
        return;
      case State::Outside:
        if (c == '\\') escaped_ = true;
        if (c == '\'') state_ = after_dollar ? State::AnsiC : State::Single;
        if (c == '"') state_ = State::Double;
        dollar_ = c == '$';
        return;
      case State::Double:
        if (c == '\\') escaped_ = true;
        if (c == '"') state_ = State::Outside;
        return;
      case State::AnsiC:
        if (c == '\\') escaped_ = true;
        if (c == '\'') state_ = State::Outside;
        return;
    }
  }

  static bool single_quote(char32_t c) { return c == '\'' || (c >= 0x2018 && c <= 0x201B); }
  static bool double_quote(char32_t c) { return c == '"' || (c >= 0x201C && c <= 0x201E); }

  // A doubled quote inside a PowerShell string closes and reopens it at once, which the state
  // follows by itself.
  void step_powershell(char32_t c) {
    if (escaped_) {
      escaped_ = false;
    } else if (state_ == State::Single) {
      if (single_quote(c)) state_ = State::Outside;
    } else if (c == '`') {
      escaped_ = true;
    } else if (state_ == State::Outside) {
      if (single_quote(c)) state_ = State::Single;
      if (double_quote(c)) state_ = State::Double;
    } else if (double_quote(c)) {
      state_ = State::Outside;
    }
  }

  static std::string doubled_single(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size();) {
      const std::size_t start = i;
      const char32_t c = utf8::next(value, i);
      out.append(value.substr(start, i - start));
      if (single_quote(c)) out.append(value.substr(start, i - start));
    }
    return out;
  }

  // Inside PowerShell's double quotes: every character that would expand, escape or close
  // gets a backtick, and a tab is spelt "`t".
  static std::string escaped_double(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size();) {
      const std::size_t start = i;
      const char32_t c = utf8::next(value, i);
      if (c == '\t') {
        out += "`t";
        continue;
      }
      if (c == '`' || c == '$' || double_quote(c)) out += '`';
      out.append(value.substr(start, i - start));
    }
    return out;
  }

  bool powershell_;
  State state_ = State::Outside;
  bool escaped_ = false;
  bool dollar_ = false;
};

template <class Key>
bool within(std::string_view path, std::string_view folder, Key key, char separator) {
  auto p = key(path);
  auto f = key(folder);
  if (p == f) return true;
  if (f.empty() || p.size() <= f.size() || p.compare(0, f.size(), f) != 0) return false;
  return f.back() == separator || p[f.size()] == separator;
}

}  // namespace

std::vector<std::string> template_placeholders(std::string_view text) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while ((at = text.find("{{", at)) != std::string_view::npos) {
    auto c = candidate_at(text, at);
    if (!c.closed) break;
    if (c.name && std::find(names.begin(), names.end(), *c.name) == names.end())
      names.emplace_back(*c.name);
    at = c.end;
  }
  return names;
}

Result<std::string> fill_placeholders(std::string_view text, const TemplateValues& values,
                                      std::string_view shell) {
  auto names = template_placeholders(text);
  if (names.empty()) return std::string(text);
  TemplateValues trimmed;
  TemplateValues quoted;
  for (const auto& name : names) {
    auto found = values.find(name);
    auto value = found == values.end() ? std::string_view{} : text::trim(found->second);
    if (value.empty()) return fail("Falta el dato «" + name + "».");
    if (!one_line(value))
      return fail("El dato «" + name + "» debe ser una sola línea (máximo 500 caracteres).");
    // Quoted for the terminal's shell: a value is data, and nothing in it may end the word,
    // add a command or expand.
    quoted.emplace(name, platform::quote_for_shell(shell, value));
    trimmed.emplace(name, std::string(value));
  }

  // The scan of template_placeholders again, now copying: a "{{" that starts no placeholder is
  // copied alone, so a "{{" further inside its candidate may still start one.
  std::string out;
  QuoteContext context(platform::is_powershell(shell));
  std::size_t from = 0;
  std::size_t at = 0;
  while ((at = text.find("{{", at)) != std::string_view::npos) {
    auto c = candidate_at(text, at);
    auto hit = c.name ? quoted.find(std::string(*c.name)) : quoted.end();
    if (!c.closed || hit == quoted.end()) {
      at += 2;
      continue;
    }
    out.append(text.substr(from, at - from));
    context.advance(text.substr(from, at - from));
    auto placed = context.place(trimmed.at(hit->first), hit->second);
    if (!placed) return fail("El comando contiene caracteres no válidos.");
    out += *placed;
    from = at = c.end;
  }
  out.append(text.substr(from));
  return out;
}

bool path_within(std::string_view path, std::string_view folder) {
  return within(
      path, folder, [](std::string_view p) { return platform::folder_key(p); }, '/');
}

bool saved_command_visible(const settings::SavedCommand& command, std::string_view run_folder) {
  if (command.folders.empty()) return true;
  return std::any_of(command.folders.begin(), command.folders.end(),
                     [&](const std::string& f) { return path_within(run_folder, f); });
}

namespace windows {
bool path_within(std::string_view path, std::string_view folder) {
  return within(
      path, folder, [](std::string_view p) { return platform::windows::folder_key(p); }, '\\');
}
}  // namespace windows

}  // namespace tevask::policy
