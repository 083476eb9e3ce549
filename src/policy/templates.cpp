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
  }

  // The scan of template_placeholders again, now copying: a "{{" that starts no placeholder is
  // copied alone, so a "{{" further inside its candidate may still start one.
  std::string out;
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
    out += hit->second;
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
