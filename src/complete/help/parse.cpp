/*
 * Turns help text into subcommands and options in one pass over its lines. parse_help_text strips
 * the escapes, splits the text and gives the lines to Scan, whose run sends each one to option,
 * command or header by its first character and indent. Unindented lines open or close a command
 * section, and that state decides whether the indented lines below are read as commands. In both
 * lists the first entry with a given name wins.
 */
#include "complete/help/parse.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace tevask::complete::help {
namespace {

// Does not depend on the locale, and bytes above 0x7F fail each range whether char is signed or
// not.
bool ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Without carriage returns and without "ESC [ … letter" sequences; a sequence that never ends
// takes the rest of the text with it.
std::string without_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') continue;
    if (c == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      auto end =
          std::find_if(text.begin() + static_cast<std::ptrdiff_t>(i) + 2, text.end(),
                       [](char k) { return (k >= 'a' && k <= 'z') || (k >= 'A' && k <= 'Z'); });
      if (end == text.end()) break;
      // Stops on the closing letter, which the loop's increment then skips: ESC, "[1mAdd" leaves
      // "Add".
      i = static_cast<std::size_t>(end - text.begin());
      continue;
    }
    out += c;
  }
  return out;
}

// Leading white space, a tab counting 8.
std::size_t indent_of(std::string_view line) {
  std::size_t indent = 0;
  for (std::size_t pos = 0; pos < line.size();) {
    char32_t c = utf8::next(line, pos);
    if (c == utf8::kInvalidByte || !text::is_white_space(c)) break;
    // A tab adds 8 wherever it stands, so a tab and two blanks make 10. Indents are only compared
    // with one another, not used as columns.
    indent += c == '\t' ? 8 : 1;
  }
  return indent;
}

struct Split {
  std::string_view head;
  std::string_view description;
};

// The head ends at the first run of two blanks or the first tab, whichever comes first.
Split split_head(std::string_view trimmed) {
  // A separator that is not found gives npos, the largest value, so the minimum picks the one
  // present. "-v, --verbose  Show more" splits into "-v, --verbose" and "Show more".
  auto at = std::min(trimmed.find("  "), trimmed.find('\t'));
  if (at == trimmed.npos) return {trimmed, {}};
  return {trimmed.substr(0, at), text::trim(trimmed.substr(at))};
}

// The pieces of `s` between separators: white space or any byte of `extra`.
std::vector<std::string_view> pieces(std::string_view s, std::string_view extra) {
  std::vector<std::string_view> out;
  std::size_t start = 0, pos = 0;
  while (pos < s.size()) {
    std::size_t here = pos;
    char32_t c = utf8::next(s, pos);
    // Without the 0x80 bound, narrowing to char could turn another character into a separator:
    // U+012C would become 0x2C, the comma.
    bool sep = (c != utf8::kInvalidByte && text::is_white_space(c)) ||
               (c < 0x80 && extra.find(static_cast<char>(c)) != extra.npos);
    if (!sep) continue;
    if (here > start) out.push_back(s.substr(start, here - start));
    start = pos;
  }
  if (s.size() > start) out.push_back(s.substr(start));
  return out;
}

bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != s.npos;
}

// A valid option name of one token, or none.
std::optional<std::string> option_name(std::string_view token) {
  std::string name(token);
  // "--[no-]verify=<mode>" first becomes "--verify=<mode>", then is cut at "=" to "--verify". The
  // order matters, since "[" is itself a cutting character and would leave only "--".
  for (auto at = name.find("[no-]"); at != name.npos; at = name.find("[no-]")) name.erase(at, 5);
  name.resize(std::min(name.find_first_of(".:<=["), name.size()));
  auto dashes = std::min(name.find_first_not_of('-'), name.size());
  if (dashes < 1 || dashes > 2 || dashes == name.size() || name.size() > 40) return std::nullopt;
  bool plain = std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dashes), name.end(),
                           [](char c) { return ascii_alnum(c) || c == '-' || c == '_'; });
  if (!plain) return std::nullopt;
  return name;
}

// Keeps views into text that the caller must hold alive, and serves a single run, which moves the
// collected info out.
class Scan {
 public:
  explicit Scan(std::vector<std::string_view> lines) : lines_(std::move(lines)) {}

  HelpInfo run() {
    for (i_ = 0; i_ < lines_.size(); ++i_) {
      auto line = lines_[i_];
      auto trimmed = text::trim(line);
      if (trimmed.empty()) continue;
      auto indent = indent_of(line);
      // Options are taken at any indent and in any section, and leave the section state as it was.
      if (trimmed.starts_with('-')) {
        option(trimmed, indent);
      } else if (indent > 0) {
        if (state_ == State::None) continue;
        if (state_ == State::Open) {
          // The first indented line under a header fixes the column of the command names; lines at
          // another indent, such as wrapped descriptions, are skipped.
          reference_ = indent;
          state_ = State::Indented;
        } else if (indent != reference_) {
          continue;
        }
        command(trimmed);
      } else {
        header(trimmed);
      }
    }
    return std::move(info_);
  }

 private:
  enum class State : std::uint8_t { None, Open, Indented };

  void header(std::string_view trimmed) {
    auto lower = text::to_lower(trimmed);
    // "Available Commands:" qualifies by its colon and "CORE COMMANDS" by being all capitals,
    // while a sentence that merely mentions a command does neither.
    bool header_like = trimmed.ends_with(':') || trimmed == text::to_upper(trimmed);
    bool opens = !contains(lower, "alias de comando") && !contains(lower, "command alias") &&
                 header_like && (contains(lower, "command") || contains(lower, "comando")) &&
                 !lower.starts_with("usage") && !lower.starts_with("uso");
    state_ = opens ? State::Open : State::None;
    // Set for each header, so it holds for the commands up to the next one: those under "Plugin
    // commands:" are stored with builtin false.
    builtin_ =
        !(contains(lower, "alias") || contains(lower, "extensi") || contains(lower, "plugin"));
  }

  void command(std::string_view trimmed) {
    auto [head, description] = split_head(trimmed);
    auto tokens = pieces(head, ",");
    if (tokens.empty()) return;
    std::string_view word = tokens.front();
    while (word.ends_with(':')) word.remove_suffix(1);
    while (word.ends_with('*')) word.remove_suffix(1);
    // Several words without a description look like prose and are dropped, whereas "checkout, co
    // Switch" gives "checkout", the first name.
    if (!is_command_name(word) || (description.empty() && tokens.size() > 1)) return;
    auto& commands = info_.commands;
    if (std::any_of(commands.begin(), commands.end(),
                    [&](const HelpCommand& c) { return c.name == word; }))
      return;
    commands.push_back({std::string(word), clean_description(description), builtin_});
  }

  void option(std::string_view trimmed, std::size_t indent) {
    auto [head, description] = split_head(trimmed);
    std::optional<std::string> long_name, short_name;
    for (auto token : pieces(head, ",|")) {
      if (!token.starts_with('-')) continue;
      auto name = option_name(token);
      if (!name) continue;
      // Each slot keeps its first valid name, and the long one is preferred below: "-v, --verbose"
      // is stored as "--verbose".
      auto& slot = name->starts_with("--") ? long_name : short_name;
      if (!slot) slot = std::move(name);
    }
    auto name = long_name ? std::move(long_name) : std::move(short_name);
    if (!name) return;
    auto text = clean_description(description);
    // A description that wraps onto deeper-indented lines below, at most two of them.
    for (std::size_t next = i_ + 1; next < lines_.size() && next <= i_ + 2; ++next) {
      auto following = text::trim(lines_[next]);
      if (following.empty() || following.starts_with('-') || indent_of(lines_[next]) <= indent)
        break;
      // Cleaning again after each line keeps the limit. A text already cut stays the same, because
      // its "…" is the 90th character and the new cut keeps the first 89.
      text = clean_description(text + " " + std::string(following));
    }
    auto& options = info_.options;
    if (std::any_of(options.begin(), options.end(),
                    [&](const HelpOption& o) { return o.name == *name; }))
      return;
    options.push_back({std::move(*name), std::move(text)});
  }

  std::vector<std::string_view> lines_;
  std::size_t i_ = 0;
  State state_ = State::None;
  std::size_t reference_ = 0;
  bool builtin_ = true;
  HelpInfo info_;
};

}  // namespace

HelpInfo parse_help_text(std::string_view text) {
  // Must outlive the scan, whose lines point into it; the returned info owns its strings.
  auto cleaned = without_escapes(text);
  return Scan(text::split_lines(cleaned)).run();
}

std::string clean_description(std::string_view text) {
  auto t = text::trim(text);
  while (t.starts_with(':')) t.remove_prefix(1);
  // Removes the blanks that followed a leading colon, so ":  Build" gives "Build".
  t = text::trim(t);
  std::string out;
  out.reserve(t.size());
  bool in_space = false;
  for (std::size_t pos = 0; pos < t.size();) {
    auto start = pos;
    char32_t c = utf8::next(t, pos);
    if (c != utf8::kInvalidByte && text::is_white_space(c)) {
      in_space = true;
      continue;
    }
    // A run of white space is written as one blank only when another character follows it.
    if (in_space) out += ' ';
    in_space = false;
    out.append(t.substr(start, pos - start));
  }
  if (text::char_count(out) <= 90) return out;
  // Counts characters, not bytes, so no UTF-8 sequence is split: 91 characters become 89 and the
  // "…", 90 in all.
  return std::string(text::first_chars(out, 89)) + "…";
}

bool is_command_name(std::string_view text) {
  // The empty test comes first because front() and begin() + 1 need at least one byte.
  if (text.empty() || text.size() > 30 || !ascii_alnum(text.front())) return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) {
    return ascii_alnum(c) || c == '-' || c == '.' || c == ':' || c == '_';
  });
}

}  // namespace tevask::complete::help
