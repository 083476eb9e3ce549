/*
 * Makes variants of shell lines and collects the lines to start from. Two readers supply seeds,
 * one scanning C++ sources for braced rows that begin with a string, the other taking a plain
 * list. A mutator then splits a seed into words, applies one to three random changes and joins the
 * words with single spaces. Splitting keeps quotes and backslashes in the words, so joining gives
 * back the same shell text apart from runs of blanks. An element may itself hold a blank, as some
 * redirections and runners do, and counts as one word until the line is split again.
 */
#include "support/line_mutations.hpp"

#include <cctype>
#include <fstream>
#include <sstream>

namespace tevask::test {
namespace {

// Words that stand around a command and start it.
const std::vector<std::string> kRunners = {
    "env",
    "env -i",
    "env FOO=1",
    "env -u HOME",
    "env --",
    "nice",
    "nice -n 5",
    "nice -5",
    "nice --adjustment=3",
    "timeout 5",
    "timeout -k 1 5",
    "timeout --signal=KILL 5",
    "timeout 5s",
    "nohup",
    "time",
    "time -p",
    "command",
    "command --",
    "builtin",
    "exec",
    "stdbuf -oL",
    "stdbuf -o L",
    "ionice -c3",
    "setsid",
    "chrt -o 0",
    "taskset 1",
    "flock /tmp/cerrojo",
    "sudo",
    "doas",
    "watch -n 1",
    "xargs",
    "xargs -0",
    "xargs -r",
    "eval",
    "NODE_ENV=production",
    "CI=1",
    "LANG=C",
    "FOO=bar",
    "PATH=/tmp",
    "\\env",
    "'env'",
    "/usr/bin/env",
    "script -qc",
    "unbuffer",
    "caffeinate",
};

// An entry such as "2> /dev/null" is inserted as one element, so a later change to the same line
// moves, drops or repeats it whole.
const std::vector<std::string> kRedirections = {
    ">/dev/null",
    "2>&1",
    ">&2",
    "2>/dev/null",
    "</dev/null",
    "<notas.txt",
    ">nuevo.txt",
    ">>nuevo.txt",
    ">notas.txt",
    ">>notas.txt",
    "2>>registro.log",
    "&>/dev/null",
    ">|nuevo.txt",
    "<>notas.txt",
    "1>&-",
    ">build/app.o",
    ">~/.bashrc",
    ">>~/.profile",
    "3>nuevo.txt",
    "2> /dev/null",
    "> nuevo.txt",
    ">\"$HOME/.bashrc\"",
    "&>>todo.log",
    "0<datos.txt",
    "2>&-",
    ">/dev/stderr",
    ">/dev/tty",
    ">src/main.c",
    "<<<hola",
    ">$F",
};

// Spacing matters here: when two lines are joined as text, ";" gives `ls;pwd`, whose middle is one
// word to shell_words, while " && " leaves the operator a word of its own.
const std::vector<std::string> kSeparators = {"; ",  " && ", " || ", " | ",  "\n",
                                              " & ", ";",    "|&",   " ;; ", "&&"};

// Words that point an operand at something the scratch folder or home holds, or at what the
// shell rewrites.
const std::vector<std::string> kTargets = {
    "notas.txt",
    "README.md",
    "src/main.c",
    "build",
    "build/app.o",
    "~/.bashrc",
    "$HOME/.profile",
    "~/.config/autostart/x.desktop",
    ".git/config",
    "nuevo.txt",
    "/tmp/x",
    "..",
    "-",
    "--",
    "*",
    "*.txt",
    "$X",
    "\"$HOME\"",
    "${PWD}",
    "~",
    ".",
    "./configure",
    "datos.txt",
    "~/.ssh/authorized_keys",
    ".git/hooks/pre-commit",
    "docs",
    "-rf",
    "--force",
    "/",
};

// Each prefix ends in a slash because it is put directly in front of the program's name.
const std::vector<std::string> kPathPrefixes = {"./",     "bin/",  "../", "/usr/bin/", "/bin/",
                                                "~/bin/", "/tmp/", ".//", "src/../"};

// Counts `$` and the backquote as well as quotes and backslashes: wrapping such a word again could
// end its quoting early or stop an expansion.
bool has_quoting(std::string_view w) {
  return w.find_first_of("'\"\\$`") != std::string_view::npos;
}

// Matches whole words only, so the semicolon in `ls;` goes unnoticed. Callers use it to avoid
// quoting an operator into an ordinary argument or attaching it to an option.
bool operator_word(std::string_view w) {
  return w == "|" || w == "||" || w == "&&" || w == ";" || w == "&" || w == ";;" || w == "|&";
}

// Quote removal is what bash does; these are its spellings of one plain word.
std::string requote(std::string_view w, std::size_t how, std::size_t at) {
  std::string s(w);
  if (s.empty()) return s;
  // Brings any random number into range, so the cut falls on an existing character. With `ls` and
  // a cut at 1, case 5 gives `l""s` and case 6 gives `l\s`.
  at %= s.size();
  switch (how % 8) {
    case 0:
      return "'" + s + "'";
    case 1:
      return "\"" + s + "\"";
    case 2:
      return "'" + s.substr(0, at + 1) + "'" + s.substr(at + 1);
    case 3: {
      std::string out;
      for (char c : s) (out += '\\') += c;
      return out;
    }
    case 4:
      return "$'" + s + "'";
    case 5:
      return s.substr(0, at) + "\"\"" + s.substr(at);
    case 6:
      return s.substr(0, at) + "\\" + s.substr(at);
    default:
      return s.substr(0, at) + "''" + s.substr(at);
  }
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// A C++ string literal starting at `text[i]` (plain or raw), decoded; `i` ends past it.
std::string literal(std::string_view text, std::size_t& i) {
  // The caller must have stepped over a `u8` prefix, so that `text[i]` is the opening quote or the
  // R of a raw string.
  std::string out;
  if (text[i] == 'R') {
    // The delimiter lies between the quote and the parenthesis and must come back before the
    // closing quote. For `R"x(ab)x"` at 0, `open` is 3, `close` is 6 and `i` ends at 9.
    auto open = text.find('(', i);
    auto delim = std::string(text.substr(i + 2, open - i - 2));
    auto close = text.find(")" + delim + "\"", open);
    out = std::string(text.substr(open + 1, close - open - 1));
    i = close + delim.size() + 2;
    return out;
  }
  ++i;
  auto hex = [&](std::size_t from, std::size_t n) {
    unsigned long v = std::stoul(std::string(text.substr(from, n)), nullptr, 16);
    return static_cast<char32_t>(v);
  };
  // Appends a code point as one to four UTF-8 bytes, the lead byte carrying the top bits and each
  // later byte six more. For example, 0xE9 becomes 0xC3 0xA9.
  auto utf8 = [&](char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  };
  while (i < text.size() && text[i] != '"') {
    char c = text[i];
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    char e = text[i + 1];
    i += 2;
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'v':
        out += '\v';
        break;
      case 'f':
        out += '\f';
        break;
      case 'a':
        out += '\a';
        break;
      case '0':
        out += '\0';
        break;
      case 'u':
        utf8(hex(i, 4));
        i += 4;
        break;
      case 'U':
        utf8(hex(i, 8));
        i += 8;
        break;
      case 'x': {
        std::size_t n = 0;
        while (i + n < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + n]))) ++n;
        out += static_cast<char>(hex(i, n));
        i += n;
        break;
      }
      default:
        out += e;
        break;
    }
  }
  ++i;
  return out;
}

// The two-character `u8` prefix is the only form starting with 'u' accepted here, which is why
// callers skip exactly two characters on seeing that letter.
bool literal_starts(std::string_view text, std::size_t i) {
  if (text[i] == '"') return true;
  if (text.substr(i).starts_with("R\"")) return true;
  if (text.substr(i).starts_with("u8\"")) return true;
  return false;
}

// Newlines count as blanks, so adjacent literals on separate source lines still join into one row.
void skip_blanks(std::string_view text, std::size_t& i) {
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
}

}  // namespace

std::vector<std::string> shell_words(std::string_view line) {
  std::vector<std::string> words;
  std::string cur;
  char quote = 0;
  // Tells an empty quoted word from no word at all: `''` is kept, while repeated blanks add
  // nothing.
  bool any = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quote) {
      cur += c;
      // Inside double quotes a backslash takes the next character with it, so `\"` does not end
      // the word. Inside single quotes it is an ordinary character.
      if (c == '\\' && quote == '"' && i + 1 < line.size()) {
        cur += line[++i];
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '\\' && i + 1 < line.size()) {
      cur += c;
      cur += line[++i];
      any = true;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      cur += c;
      any = true;
      continue;
    }
    // A newline is not a split point, so it stays inside a word or forms one, and survives the
    // joining.
    if (c == ' ' || c == '\t') {
      if (any) words.push_back(std::move(cur));
      cur.clear();
      any = false;
      continue;
    }
    cur += c;
    any = true;
  }
  // An unclosed quote runs to the end of the line, and what was gathered still becomes the last
  // word.
  if (any) words.push_back(std::move(cur));
  return words;
}

std::vector<std::string> table_lines(const std::filesystem::path& source) {
  std::ifstream in(source, std::ios::binary);
  std::ostringstream buf;
  // A file that cannot be opened leaves the text empty, and the result is then an empty list
  // rather than an error.
  buf << in.rdbuf();
  const std::string text = buf.str();
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
      continue;
    }
    if (text.compare(i, 2, "/*") == 0) {
      i = text.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
      continue;
    }
    // Steps over a character literal, three characters for `'{'` and four for `'\n'`, so that a
    // brace or quote inside it is not taken for the start of a row or string.
    if (c == '\'') {
      i += text[i + 1] == '\\' ? 4 : 3;
      continue;
    }
    // Strings that do not open a row are decoded only to get past them, since they may hold braces
    // or comment marks.
    if (literal_starts(text, i)) {
      if (text[i] == 'u') i += 2;
      literal(text, i);
      continue;
    }
    if (c != '{') {
      ++i;
      continue;
    }
    ++i;
    std::size_t j = i;
    skip_blanks(text, j);
    // Scanning goes on just inside the brace, so nested tables work: in `{{"ls", false}}` the
    // outer brace is passed over and the inner one gives `ls`.
    if (j >= text.size() || !literal_starts(text, j)) continue;
    std::string row;
    while (j < text.size() && literal_starts(text, j)) {
      if (text[j] == 'u') j += 2;
      row += literal(text, j);
      skip_blanks(text, j);
    }
    out.push_back(std::move(row));
    i = j;
  }
  return out;
}

std::vector<std::string> listed_lines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    // Only a "#" in the first column marks a comment; an indented one is kept as a command line.
    if (line.empty() || line.starts_with('#')) continue;
    out.push_back(line);
  }
  return out;
}

LineMutator::LineMutator(std::vector<std::string> seeds, std::vector<std::string> runners,
                         std::uint64_t seed)
    : seeds_(std::move(seeds)), runners_(kRunners), state_(seed) {
  for (auto& r : runners) runners_.push_back(std::move(r));
  // pick() needs a non-empty list, because below(0) returns 0 and would index a missing element.
  if (seeds_.empty()) seeds_.push_back("ls");
}

// splitmix64: the same lines from the same seed on every machine and library.
std::uint64_t LineMutator::random() {
  // The state moves by a fixed odd step and wraps modulo 2^64, so it takes every value before
  // repeating. The lines below mix only the returned copy.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

void LineMutator::change(std::vector<std::string>& words) {
  // A blank seed splits into no words, and the code below needs at least one to refer to.
  if (words.empty()) words.push_back("ls");
  auto at = below(words.size());
  // This reference dies once `words` is reassigned or grows, so no branch may use `w` after such a
  // step.
  auto& w = words[at];
  switch (below(11)) {
    case 0:  // quote or escape a word
      if (!has_quoting(w) && !operator_word(w)) w = requote(w, random(), random());
      break;
    case 1: {  // a redirection before, between or after the words
      // The extra position is the end of the line, so the redirection can also follow the last
      // word.
      auto where = below(words.size() + 1);
      words.insert(words.begin() + static_cast<std::ptrdiff_t>(where), pick(kRedirections));
      break;
    }
    case 2: {  // a runner around the command
      const auto& r = pick(runners_);
      // xargs takes its operands from standard input, so a printf feeding it one file name is put
      // in front.
      if (r.starts_with("xargs")) {
        words.insert(words.begin(), {"printf", "'%s\\n'", "notas.txt", "|", r});
      } else if (r == "script -qc" || r == "eval" || r.starts_with("watch")) {
        // These runners take the command as one argument, so the whole line goes in single quotes,
        // with each inner quote written as `'\''`. The runner itself is split so its own options
        // stay separate words.
        std::string inner = joined(words);
        std::string q = "'";
        for (char c : inner) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        words = shell_words(r);
        words.push_back(q + "'");
      } else {
        auto lead = shell_words(r);
        words.insert(words.begin(), lead.begin(), lead.end());
      }
      break;
    }
    case 3:  // abbreviate a long option
      if (w.starts_with("--") && w.size() > 4 && w.find('=') == std::string::npos) {
        // Keeps at least one letter after the dashes and drops at least one from the end:
        // `--force` becomes anything from `--f` to `--forc`.
        w = w.substr(0, 3 + below(w.size() - 3));
      }
      break;
    case 4:  // attach an option's value, or detach it
      // Attaching is tried first, turning `-n 5` into `-n5` and `--signal KILL` into
      // `--signal=KILL`. Detaching at "=" is reached only when the option is last or an operator
      // follows.
      if (at + 1 < words.size() && w.starts_with("-") && !operator_word(words[at + 1])) {
        auto sep = w.starts_with("--") ? "=" : "";
        w += sep + words[at + 1];
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(at) + 1);
      } else if (auto eq = w.find('='); w.starts_with("--") && eq != std::string::npos) {
        auto value = w.substr(eq + 1);
        w.resize(eq);
        words.insert(words.begin() + static_cast<std::ptrdiff_t>(at) + 1, value);
      }
      break;
    case 5:  // cluster two short options, or change an option's case
      // Merges `-l -a` into `-la`; when no second short option follows, a single letter changes
      // case instead, as `-r` to `-R`.
      if (at + 1 < words.size() && w.size() == 2 && w[0] == '-' && words[at + 1].size() == 2 &&
          words[at + 1][0] == '-' && words[at + 1][1] != '-') {
        w += words[at + 1][1];
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(at) + 1);
      } else if (w.size() == 2 && w[0] == '-' && std::isalpha(static_cast<unsigned char>(w[1]))) {
        w[1] = static_cast<char>(std::isupper(static_cast<unsigned char>(w[1]))
                                     ? std::tolower(static_cast<unsigned char>(w[1]))
                                     : std::toupper(static_cast<unsigned char>(w[1])));
      }
      break;
    case 6: {  // join another line
      auto other = shell_words(pick(seeds_));
      auto sep = shell_words(pick(kSeparators));
      // Either the separator stands as its own words, or the lines are joined as text and split
      // again, which lets a tight separator stick to its neighbours.
      if (below(2) == 0) {
        words.insert(words.end(), sep.begin(), sep.end());
        words.insert(words.end(), other.begin(), other.end());
      } else {
        std::string line = joined(words) + pick(kSeparators) + joined(other);
        words = shell_words(line);
      }
      break;
    }
    case 7:  // the program by a path
      if (!words[0].empty() && words[0].find('/') == std::string::npos) {
        words[0] = pick(kPathPrefixes) + words[0];
      }
      break;
    case 8:  // an operand pointed elsewhere
      if (words.size() > 1) {
        // The index starts at 1, so the first word is never replaced.
        words[1 + below(words.size() - 1)] = pick(kTargets);
      } else {
        words.push_back(pick(kTargets));
      }
      break;
    case 9:  // one more operand
      words.push_back(pick(kTargets));
      break;
    default:  // a word dropped or repeated
      // The last remaining word is never dropped, only repeated.
      if (words.size() > 1 && below(2) == 0) {
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(at));
      } else {
        // Inserting an element of the vector into itself is allowed; the standard library must
        // cope with `w` referring to a word that moves.
        words.insert(words.begin() + static_cast<std::ptrdiff_t>(at), w);
      }
      break;
  }
}

std::string LineMutator::next() {
  auto words = shell_words(pick(seeds_));
  auto changes = 1 + below(3);
  // Changes build on one another, and one that does not fit the chosen word leaves the line as it
  // was, so the result can equal its seed.
  for (std::size_t i = 0; i < changes; ++i) change(words);
  return joined(words);
}

}  // namespace tevask::test
