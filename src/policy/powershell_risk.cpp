#include "policy/powershell_risk.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "policy/command_rules.hpp"

namespace tevask::policy {
namespace {

using namespace std::string_view_literals;

template <std::size_t N>
using Table = std::array<std::string_view, N>;

constexpr Table<4> kNullTargets = {"nul", "nul:", "$null", "/dev/null"};
constexpr std::size_t kLongestNullTarget = 9;

// Words that only introduce the command after them.
constexpr Table<12> kKeywords = {"do",    "then", "else", "if",      "elif",  "while",
                                 "until", "!",    "{",    "builtin", "nohup", "busybox"};

constexpr Table<4> kFindTargets = {"-exec", "-execdir", "-ok", "-okdir"};

// A table written with fewer entries than its size would hold empty words that match nothing
// the user typed but silently shorten the list.
template <std::size_t N>
consteval bool full(const Table<N>& table) {
  for (std::string_view entry : table)
    if (entry.empty()) return false;
  return true;
}
static_assert(full(kNullTargets) && full(kKeywords) && full(kFindTargets));

template <std::size_t N>
bool in(const Table<N>& table, std::string_view word) {
  return std::find(table.begin(), table.end(), word) != table.end();
}

bool is_ascii_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The white space character at `pos`, if any: its length in bytes, else 0.
std::size_t space_at(std::string_view s, std::size_t pos) {
  const auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) return is_ascii_space(s[pos]) ? 1 : 0;
  auto d = utf8::decode(s, pos);
  if (d.kind != utf8::Sequence::Kind::Valid) return 0;
  return text::is_white_space(d.scalar) ? d.length : 0;
}

struct Word {
  std::string_view raw;    // as typed
  std::string_view lower;  // in the segment's lower-cased words
};
using Words = std::span<const Word>;

// The words of a text, split at white space; their lower-cased forms live in one buffer, so a
// line of thousands of words costs no allocation per word.
struct WordList {
  std::vector<Word> words;
  std::string lowered;
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // into `lowered`

  void split(std::string_view s) {
    words.clear();
    lowered.clear();
    spans.clear();
    // At most one word per two bytes; reserving once spares the copies of a growing table.
    words.reserve(s.size() / 2 + 1);
    spans.reserve(s.size() / 2 + 1);
    lowered.reserve(s.size());
    std::size_t i = 0, start = std::string_view::npos;
    auto close = [&](std::size_t end) {
      std::string_view w = s.substr(start, end - start);
      std::size_t at = lowered.size();
      bool ascii = std::all_of(w.begin(), w.end(), [](char c) { return (c & 0x80) == 0; });
      if (ascii)
        for (char c : w) lowered += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      else
        lowered += text::to_lower(w);
      spans.emplace_back(at, lowered.size() - at);
      words.push_back({w, {}});
      start = std::string_view::npos;
    };
    while (i < s.size()) {
      std::size_t sp = space_at(s, i);
      if (sp > 0) {
        if (start != std::string_view::npos) close(i);
        i += sp;
      } else {
        if (start == std::string_view::npos) start = i;
        ++i;
      }
    }
    if (start != std::string_view::npos) close(s.size());
    // Views are taken once the buffer no longer grows.
    for (std::size_t k = 0; k < words.size(); ++k)
      words[k].lower = std::string_view(lowered).substr(spans[k].first, spans[k].second);
  }
};

bool is_assignment(std::string_view w) {
  auto eq = w.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  return std::all_of(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(eq), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

constexpr std::string_view kNameTrim = "\"'&()";

std::string_view strip_name_chars(std::string_view w) {
  auto b = w.find_first_not_of(kNameTrim);
  if (b == std::string_view::npos) return {};
  auto e = w.find_last_not_of(kNameTrim);
  return w.substr(b, e - b + 1);
}

std::string word_program(std::string_view word) {
  std::string_view name = strip_name_chars(word);
  auto slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  if (name.ends_with(".exe")) name.remove_suffix(4);
  return std::string(name);
}

// The program a command runs, once the words in front of it are passed.
struct Program {
  std::string name;
  std::size_t first = 0;  // index of the program word
  std::size_t args = 0;   // index of the first word after it
};

enum class Resolved { Program, Nothing, Delicate };

// Passes leading words that only introduce or wrap the real program, each with its own options.
// Moves `i` forward only, so a line of thousands of wrappers costs one walk.
Resolved resolve(Words ws, std::size_t& i, Program& out) {
  const std::size_t n = ws.size();
  auto at = [&](std::size_t k) -> std::string_view { return k < n ? ws[k].lower : ""sv; };
  while (i < n) {
    std::string_view w = ws[i].lower;
    if (w == "&" || is_assignment(w) || in(kKeywords, w) || strip_name_chars(w).empty()) {
      ++i;
      continue;
    }
    if (w == "time") {
      ++i;
      while (at(i) == "-p" || at(i) == "--") ++i;
      continue;
    }
    if (w == "command") {
      ++i;
      if (at(i) == "-v") return Resolved::Nothing;  // a lookup, nothing runs
      while (at(i) == "-p" || at(i) == "--") ++i;
      continue;
    }
    if (w == "exec") {
      ++i;
      while (at(i).starts_with('-')) i += at(i) == "-a" ? 2 : 1;
      continue;
    }
    if (w == "env") {
      ++i;
      while (i < n) {
        std::string_view o = at(i);
        if (o == "-s" || o.starts_with("--split-string") || (o.starts_with("-s") && o != "-"))
          return Resolved::Delicate;  // the rest is a command line env splits itself
        if (o == "--") {
          ++i;
          break;
        }
        if (o == "-u" || o == "-c" || o == "--unset" || o == "--chdir")
          i += 2;
        else if (o.starts_with('-') || is_assignment(o))
          ++i;
        else
          break;
      }
      continue;
    }
    if (w == "nice") {
      ++i;
      while (at(i).starts_with('-')) i += at(i) == "-n" ? 2 : 1;
      continue;
    }
    if (w == "stdbuf") {
      ++i;
      while (at(i).starts_with('-')) i += (at(i) == "-i" || at(i) == "-o" || at(i) == "-e") ? 2 : 1;
      continue;
    }
    if (w == "timeout") {
      ++i;
      while (at(i).starts_with('-')) i += (at(i) == "-s" || at(i) == "-k") ? 2 : 1;
      ++i;  // the duration
      continue;
    }
    if (w == "xargs") {
      ++i;
      while (i < n && ws[i].lower.starts_with('-')) {
        std::string_view raw = ws[i].raw;
        bool takes_value = raw == "-I" || raw == "-n" || raw == "-P" || raw == "-L" ||
                           raw == "-d" || raw == "-E" || raw == "-s" || raw == "-a" ||
                           raw == "--arg-file" || raw == "--delimiter" || raw == "--max-args" ||
                           raw == "--max-procs" || raw == "--max-lines" || raw == "--max-chars";
        i += takes_value ? 2 : 1;
      }
      continue;
    }

    // The program word. One that opens a quote it does not close runs on to the word that does,
    // so a quoted path with blanks names the program at its end. A search that finds no closing
    // quote leaves no later word holding one, so it cannot fail twice: the walk stays linear.
    Program p;
    p.first = i;
    std::string_view head = ws[i].lower;
    auto q = head.find_first_not_of("&(");
    std::size_t last = i;
    if (q != std::string_view::npos && (head[q] == '"' || head[q] == '\'') &&
        head.find(head[q], q + 1) == std::string_view::npos) {
      for (std::size_t k = i + 1; k < n; ++k)
        if (ws[k].lower.find(head[q]) != std::string_view::npos) {
          last = k;
          break;
        }
    }
    if (last == i) {
      p.name = word_program(head);
    } else {
      std::string joined(head);
      for (std::size_t k = i + 1; k <= last; ++k) (joined += ' ') += ws[k].lower;
      p.name = word_program(joined);
    }
    p.args = last + 1;
    out = std::move(p);
    return Resolved::Program;
  }
  return Resolved::Nothing;
}

// The rules of one program are the shared ones, over the words after it with the quotes
// around a word quoted whole removed.
bool program_rules(const Program& p, Words ws, bool after_pipe) {
  Words after = ws.subspan(std::min(p.args, ws.size()));
  std::vector<std::string> args;
  args.reserve(after.size());
  for (const Word& w : after) {
    std::string_view a = w.lower;
    if (a.size() >= 2 && (a.front() == '\'' || a.front() == '"') && a.back() == a.front() &&
        a.find(a.front(), 1) == a.size() - 1)
      a = a.substr(1, a.size() - 2);
    args.emplace_back(a);
  }
  return program_delicate(p.name, args, after_pipe);
}

bool command_rules(Words ws, bool after_pipe) {
  std::size_t from = 0;
  Program p;
  switch (resolve(ws, from, p)) {
    case Resolved::Delicate:
      return true;
    case Resolved::Nothing:
      return false;
    case Resolved::Program:
      break;
  }
  return program_rules(p, ws, after_pipe);
}

// A command of words: its own program, and the commands find runs for it. Each target runs to
// its terminator or to the next target, so targets never overlap and the cost stays linear.
bool command_delicate(Words ws, bool after_pipe) {
  if (command_rules(ws, after_pipe)) return true;
  for (std::size_t k = 0; k < ws.size(); ++k) {
    if (!in(kFindTargets, ws[k].lower)) continue;
    std::size_t end = k + 1;
    while (end < ws.size()) {
      std::string_view w = ws[end].lower;
      if (w == "\\" || w == "+" || w == "{}+" || w == "';'" || w == "\";\"" || w == "\\;" ||
          in(kFindTargets, w))
        break;
      ++end;
    }
    if (command_rules(ws.subspan(k + 1, end - (k + 1)), false)) return true;
    k = end - 1;
  }
  return false;
}

// A blank-separated "&" after a command starts another one (cmd, POSIX shells and PowerShell 7
// all run what follows it), so each stretch between them is a command of its own.
bool words_delicate(Words ws, bool after_pipe) {
  std::size_t begin = 0;
  for (std::size_t k = 0; k <= ws.size(); ++k) {
    if (k < ws.size() && ws[k].lower != "&") continue;
    if (k > begin && command_delicate(ws.subspan(begin, k - begin), after_pipe && begin == 0))
      return true;
    begin = k + 1;
  }
  return false;
}

// Whether `at` holds for a position outside single and double quotes (no escapes), the quote
// characters themselves left out.
template <class At>
bool any_unquoted(std::string_view s, At at) {
  char quote = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (at(i)) {
      return true;
    }
  }
  return false;
}

// A ">" that writes somewhere other than a null device.
bool redirects_to_file(std::string_view s) {
  return any_unquoted(s, [&](std::size_t i) {
    if (s[i] != '>') return false;
    if (i > 0 && s[i - 1] == '>') return false;
    if (i + 1 < s.size() && (s[i + 1] == '&' || s[i + 1] == '>')) return false;
    std::size_t j = i + 1;
    while (j < s.size()) {
      std::size_t sp = space_at(s, j);
      if (sp == 0) break;
      j += sp;
    }
    // The target is read only as far as the longest null target, so a line of many ">" costs
    // one pass.
    std::string target;
    bool cut = false;
    while (j < s.size() && target.size() <= kLongestNullTarget) {
      char t = s[j];
      if (space_at(s, j) > 0 || t == '&' || t == ';' || t == '|') {
        cut = true;
        break;
      }
      target += (t >= 'A' && t <= 'Z') ? static_cast<char>(t - 'A' + 'a') : t;
      ++j;
    }
    if (j >= s.size()) cut = true;
    return !cut || !in(kNullTargets, target);
  });
}

// "$(", "<(" or a backtick outside single quotes: a command inside the line.
bool substitutes_command(std::string_view s) {
  bool single = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\'') {
      single = !single;
      continue;
    }
    if (single) continue;
    if (c == '`') return true;
    if ((c == '$' || c == '<') && i + 1 < s.size() && s[i + 1] == '(') return true;
  }
  return false;
}

bool contains_ascii_nocase(std::string_view hay, std::string_view needle) {
  if (needle.size() > hay.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size()) {
      char c = hay[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != needle[k]) break;
      ++k;
    }
    if (k == needle.size()) return true;
  }
  return false;
}

// Methods that only read or format a value; any other member called on an object or a type
// ("$f.Delete()", "[IO.File]::Delete(…)", "(gi x).MoveTo(…)") may change something.
constexpr Table<24> kReadingMethods = {
    "tostring",      "toupper",   "tolower",     "trim",         "trimstart",        "trimend",
    "split",         "substring", "contains",    "startswith",   "endswith",         "indexof",
    "lastindexof",   "padleft",   "padright",    "equals",       "gettype",          "compareto",
    "getfolderpath", "combine",   "getfilename", "getextension", "getdirectoryname", "round"};
static_assert(full(kReadingMethods));

// A member called with "(" after ".", or after "::" on a type, outside quotes.
bool calls_member(std::string_view s) {
  return any_unquoted(s, [&](std::size_t i) {
    const char c = s[i];
    if (c != '.' && c != ':') return false;
    std::size_t b = i + 1;
    if (c == ':') {
      if (b >= s.size() || s[b] != ':') return false;
      ++b;
    }
    std::size_t e = b;
    while (e < s.size() && ((s[e] >= 'a' && s[e] <= 'z') || (s[e] >= 'A' && s[e] <= 'Z') ||
                            (s[e] >= '0' && s[e] <= '9') || s[e] == '_'))
      ++e;
    if (e == b || e >= s.size() || s[e] != '(') return false;
    std::string member;
    for (std::size_t k = b; k < e; ++k)
      member += (s[k] >= 'A' && s[k] <= 'Z') ? static_cast<char>(s[k] - 'A' + 'a') : s[k];
    return !in(kReadingMethods, member);
  });
}

bool segment_delicate(std::string_view s, bool after_pipe, WordList& words) {
  if (redirects_to_file(s) || substitutes_command(s) || calls_member(s)) return true;
  // No character outside ASCII lower-cases into these letters, so an ASCII comparison of the
  // text as typed matches its full lower-casing.
  for (std::string_view statement : {"drop table"sv, "drop database"sv, "truncate table"sv})
    if (contains_ascii_nocase(s, statement)) return true;

  words.split(s);
  if (words_delicate(words.words, after_pipe)) return true;

  // The contents of each brace block, read as a command of their own ("{ rm x; }",
  // "ForEach-Object { Remove-Item $_ }", "if ($a) { rm x }"); "${name}" is a variable.
  char quote = 0;
  std::size_t open = std::string_view::npos;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    const bool end = i == s.size();
    char c = end ? '\0' : s[i];
    if (quote && !end) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (!end && c != '{' && c != '}') continue;
    if (open != std::string_view::npos) {
      words.split(s.substr(open, i - open));
      if (words_delicate(words.words, false)) return true;
      open = std::string_view::npos;
    }
    if (c == '{' && (i == 0 || s[i - 1] != '$')) open = i + 1;
  }
  return false;
}

}  // namespace

bool powershell_delicate(std::string_view command) {
  WordList words;
  char quote = 0;
  std::size_t start = 0;
  bool after_pipe = false;
  auto finish = [&](std::size_t end, bool next_after_pipe) {
    std::string_view seg = text::trim(command.substr(start, end - start));
    bool delicate = !seg.empty() && segment_delicate(seg, after_pipe, words);
    after_pipe = next_after_pipe;
    return delicate;
  };
  for (std::size_t i = 0; i < command.size(); ++i) {
    char c = command[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    bool separator = c == '\n' || c == ';' || c == '|' ||
                     (c == '&' && i + 1 < command.size() && command[i + 1] == '&');
    if (!separator) continue;
    bool doubled = i + 1 < command.size() && command[i + 1] == c;
    if (finish(i, c == '|' && !doubled)) return true;
    if (doubled) ++i;
    start = i + 1;
  }
  return finish(command.size(), false);
}

}  // namespace tevask::policy
