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

constexpr Table<18> kDestructive = {"rm",
                                    "rd",
                                    "ri",
                                    "dd",
                                    "del",
                                    "clc",
                                    "mkfs",
                                    "rmdir",
                                    "erase",
                                    "shred",
                                    "unlink",
                                    "format",
                                    "diskpart",
                                    "clear-disk",
                                    "remove-item",
                                    "format-volume",
                                    "clear-content",
                                    "clear-recyclebin"};

constexpr Table<49> kPrivileged = {"sudo",
                                   "su",
                                   "doas",
                                   "runas",
                                   "shutdown",
                                   "reboot",
                                   "halt",
                                   "poweroff",
                                   "restart-computer",
                                   "stop-computer",
                                   "logoff",
                                   "kill",
                                   "killall",
                                   "pkill",
                                   "taskkill",
                                   "stop-process",
                                   "spps",
                                   "reg",
                                   "regedit",
                                   "set-itemproperty",
                                   "sp",
                                   "new-itemproperty",
                                   "remove-itemproperty",
                                   "set-executionpolicy",
                                   "sc",
                                   "stop-service",
                                   "set-service",
                                   "remove-service",
                                   "new-service",
                                   "netsh",
                                   "bcdedit",
                                   "setx",
                                   "icacls",
                                   "takeown",
                                   "chmod",
                                   "chown",
                                   "chgrp",
                                   "attrib",
                                   "systemctl",
                                   "launchctl",
                                   "crontab",
                                   "schtasks",
                                   "iex",
                                   "invoke-expression",
                                   "mount",
                                   "umount",
                                   "set-content",
                                   "out-file",
                                   "tee"};

// Programs that run code built from text, or change the shell itself, or empty a file: what
// they do cannot be read from the line.
constexpr Table<4> kCodeRunners = {"eval", "source", ".", "truncate"};

constexpr Table<6> kShells = {"sh", "zsh", "cmd", "bash", "pwsh", "powershell"};
// POSIX shells the table above leaves out; they take the same options.
constexpr Table<7> kOtherShells = {"dash", "ksh", "mksh", "ash", "fish", "csh", "tcsh"};
constexpr Table<7> kInlineOptions = {"-c", "/c", "/k", "-command", "-encodedcommand", "-enc", "-e"};

constexpr Table<10> kCopyMove = {"mv",    "cp",        "ni",        "move",     "copy",
                                 "xcopy", "move-item", "copy-item", "new-item", "robocopy"};
constexpr Table<6> kOverwrite = {"-force", "-f", "--force", "/mir", "/purge", "/y"};

constexpr Table<11> kSystemManagers = {"winget", "choco", "scoop",  "brew",   "apt", "apt-get",
                                       "dnf",    "yum",   "pacman", "zypper", "snap"};
constexpr Table<7> kChangingVerbs = {"install", "uninstall", "remove",    "upgrade",
                                     "purge",   "update",    "autoremove"};

constexpr Table<10> kLanguageManagers = {"npm",  "pnpm",  "yarn", "bun",      "pip",
                                         "pip3", "cargo", "gem",  "composer", "dotnet"};
constexpr Table<7> kRegistryVerbs = {"publish", "unpublish", "deprecate", "owner",
                                     "yank",    "login",     "logout"};
constexpr Table<2> kGlobalFlags = {"-g", "--global"};
constexpr Table<8> kInstallVerbs = {"install", "i",  "add", "uninstall",
                                    "remove",  "rm", "un",  "update"};

constexpr Table<4> kNullTargets = {"nul", "nul:", "$null", "/dev/null"};
constexpr std::size_t kLongestNullTarget = 9;

constexpr Table<6> kGitValueOptions = {"-c",          "--git-dir",    "--work-tree",
                                       "--namespace", "--config-env", "--super-prefix"};

// Words that only introduce the command after them.
constexpr Table<12> kKeywords = {"do",    "then", "else", "if",      "elif",  "while",
                                 "until", "!",    "{",    "builtin", "nohup", "busybox"};

constexpr Table<4> kFindTargets = {"-exec", "-execdir", "-ok", "-okdir"};
// Actions of find that delete or write files.
constexpr Table<5> kFindWriters = {"-delete", "-fprint", "-fprint0", "-fprintf", "-fls"};

// A table written with fewer entries than its size would hold empty words that match nothing
// the user typed but silently shorten the list.
template <std::size_t N>
consteval bool full(const Table<N>& table) {
  for (std::string_view entry : table)
    if (entry.empty()) return false;
  return true;
}
static_assert(full(kDestructive) && full(kPrivileged) && full(kCodeRunners) && full(kShells) &&
              full(kOtherShells) && full(kInlineOptions) && full(kCopyMove) && full(kOverwrite) &&
              full(kSystemManagers) && full(kChangingVerbs) && full(kLanguageManagers) &&
              full(kRegistryVerbs) && full(kGlobalFlags) && full(kInstallVerbs) &&
              full(kNullTargets) && full(kGitValueOptions) && full(kKeywords) &&
              full(kFindTargets) && full(kFindWriters));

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

template <std::size_t N>
bool any_word(Words ws, const Table<N>& table) {
  return std::any_of(ws.begin(), ws.end(), [&](const Word& w) { return in(table, w.lower); });
}
bool any_word(Words ws, std::string_view one) {
  return std::any_of(ws.begin(), ws.end(), [&](const Word& w) { return w.lower == one; });
}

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

// A single-dash cluster of ASCII letters ("-lc", "-pie") holding `letter`.
bool cluster_has(std::string_view w, char letter) {
  if (w.size() < 2 || w[0] != '-' || w[1] == '-') return false;
  bool letters = std::all_of(w.begin() + 1, w.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  return letters && w.find(letter, 1) != std::string_view::npos;
}

bool is_python(std::string_view name) {
  for (std::string_view stem : {"python"sv, "pypy"sv}) {
    if (!name.starts_with(stem)) continue;
    auto rest = name.substr(stem.size());
    if (std::all_of(rest.begin(), rest.end(),
                    [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
      return true;
  }
  return name == "py";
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
    // `python -m tool` runs tool.
    if (is_python(p.name) && at(p.args) == "-m" && p.args + 1 < n) {
      i = p.args + 1;
      continue;
    }
    out = std::move(p);
    return Resolved::Program;
  }
  return Resolved::Nothing;
}

std::string_view git_subcommand(Words after) {
  for (std::size_t k = 0; k < after.size(); ++k) {
    std::string_view w = after[k].lower;
    if (in(kGitValueOptions, w)) {
      ++k;
      continue;
    }
    if (w.starts_with('-')) continue;
    return w;
  }
  return {};
}

bool git_rule(Words all, Words after) {
  std::string_view sub = git_subcommand(after);
  constexpr Table<8> kAlways = {"gc",     "push",   "clean",       "prune",
                                "rebase", "reflog", "filter-repo", "filter-branch"};
  if (in(kAlways, sub)) return true;
  if (sub == "tag") return any_word(all, "-d") || any_word(all, "--delete");
  if (sub == "reset") return any_word(all, "--hard") || any_word(all, "--merge");
  if (sub == "stash") return any_word(all, "drop") || any_word(all, "clear");
  if (sub == "branch") return any_word(all, Table<4>{"-d", "--delete", "-m", "--force"});
  if (sub == "remote") return any_word(all, Table<3>{"remove", "rm", "set-url"});
  if (sub == "restore") return !any_word(all, "--staged");
  if (sub == "checkout") return any_word(all, Table<4>{"--", ".", "-f", "--force"});
  return any_word(all, "--force") || any_word(all, "-f");
}

// Whether a shell is given code rather than a script file to run: inline code, its input
// (a pipe, "-s", "-"), or nothing at all, which is an interactive shell.
bool shell_runs_code(std::string_view name, Words all, Words after) {
  if (after.empty()) return true;
  if (any_word(all, kInlineOptions)) return true;
  const bool powershell = name == "pwsh" || name == "powershell";
  const bool cmd = name == "cmd";
  bool operand = false;
  for (std::size_t k = 0; k < after.size(); ++k) {
    std::string_view w = after[k].lower;
    if (w == "--version" || w == "--help") return false;
    if (w == "-" || w == "-s") return true;
    if (powershell) {
      if (w == "-ec" || (w.size() >= 4 && "-encodedcommand"sv.starts_with(w)) ||
          (w.size() >= 2 && "-command"sv.starts_with(w) && w != "-co" && w != "-con"))
        return true;
      if (w == "-file" || w == "-f") return k + 1 >= after.size() || after[k + 1].lower == "-";
      constexpr Table<14> kValued = {"-executionpolicy",  "-ep",     "-ex",
                                     "-windowstyle",      "-w",      "-configurationname",
                                     "-workingdirectory", "-wd",     "-inputformat",
                                     "-outputformat",     "-of",     "-settingsfile",
                                     "-custompipename",   "-version"};
      if (in(kValued, w)) {
        ++k;
        continue;
      }
      if (w.starts_with('-')) continue;
      // Windows PowerShell reads a bare operand as command text; PowerShell 7 as a script.
      return name == "powershell" && !w.ends_with(".ps1");
    }
    if (cmd) {
      if (w.starts_with('/')) continue;
      operand = true;
      break;
    }
    if (cluster_has(w, 'c') || cluster_has(w, 's')) return true;
    if (w == "-o" || w == "+o" || w == "--rcfile" || w == "--init-file") {
      ++k;
      continue;
    }
    if (w.starts_with('-') || w.starts_with('+')) continue;
    operand = true;
    break;
  }
  return !operand;
}

// Interpreters given code on their command line or, after a pipe, on their input.
bool interpreter_runs_code(std::string_view name, Words after, bool after_pipe) {
  bool python = is_python(name);
  bool node = name == "node" || name == "nodejs" || name == "bun" || name == "deno";
  bool perl = name == "perl" || name == "ruby";
  bool php = name == "php";
  bool lua = name == "lua" || name == "luajit";
  if (!python && !node && !perl && !php && !lua) return false;
  bool operand = false;
  for (std::size_t k = 0; k < after.size(); ++k) {
    std::string_view w = after[k].lower;
    if (w == "-") return true;
    if (python && (w == "-c" || cluster_has(w, 'c'))) return true;
    if (node && (w == "-e" || w == "--eval" || w == "-p" || w == "--print" || w == "-pe" ||
                 (k == 0 && w == "eval")))
      return true;
    if (perl && (w == "-e" || cluster_has(w, 'e'))) return true;
    if (php && (w == "-r" || w == "-a")) return true;
    if (lua && w == "-e") return true;
    if (!w.starts_with('-')) operand = true;
  }
  return after_pipe && !operand;
}

bool sed_in_place(Words after) {
  for (const Word& w : after) {
    std::string_view s = w.lower;
    if (s.starts_with("--in-place") || (s.starts_with("-i") && !s.starts_with("--")) ||
        cluster_has(s, 'i'))
      return true;
  }
  return false;
}

// The rules of one program; `all` is the program word and every word after it. The shared
// tables judge it too, as a command of these words.
bool program_rules(const Program& p, Words ws, bool after_pipe) {
  Words all = ws.subspan(p.first);
  Words after = ws.subspan(std::min(p.args, ws.size()));
  const std::string& name = p.name;
  // A word quoted whole is the text inside its quotes.
  std::vector<std::string> args;
  args.reserve(after.size());
  for (const Word& w : after) {
    std::string_view a = w.lower;
    if (a.size() >= 2 && (a.front() == '\'' || a.front() == '"') && a.back() == a.front() &&
        a.find(a.front(), 1) == a.size() - 1)
      a = a.substr(1, a.size() - 2);
    args.emplace_back(a);
  }
  if (program_delicate(name, args, after_pipe)) return true;

  if (in(kDestructive, name) || in(kPrivileged, name)) return true;
  // "." alone is no command; followed by a file it is `source`.
  if (in(kCodeRunners, name)) return name != "." || !after.empty();
  if (in(kShells, name) || in(kOtherShells, name)) return shell_runs_code(name, all, after);
  if (name == "start-process") {
    return std::any_of(ws.begin(), ws.end(), [](const Word& w) {
      return w.lower.find("runas") != std::string_view::npos ||
             w.lower.find("-verb") != std::string_view::npos;
    });
  }
  if (in(kCopyMove, name)) return name == "robocopy" || any_word(all, kOverwrite);
  if (name == "git") return git_rule(all, after);
  if (name == "docker" || name == "podman") {
    std::string_view second = after.empty() ? ""sv : std::string_view(after[0].lower);
    if (second == "rm" || second == "rmi" || second == "kill" || second == "prune") return true;
    if (any_word(all, "prune") || any_word(all, "rm")) return true;
    return any_word(all, "down") && (any_word(all, "-v") || any_word(all, "--volumes"));
  }
  if (in(kSystemManagers, name)) return any_word(all, kChangingVerbs);
  if (in(kLanguageManagers, name)) {
    if (any_word(all, kRegistryVerbs)) return true;
    if (any_word(all, kGlobalFlags) && any_word(all, kInstallVerbs)) return true;
    if (name == "cargo") return any_word(all, "install");
    if (name == "pip" || name == "pip3") return any_word(all, "uninstall");
    return interpreter_runs_code(name, after, after_pipe);  // "bun -e"
  }
  if (name == "find") return any_word(all, kFindWriters);
  if (name == "sed") return sed_in_place(after);
  // A PowerShell script block run per item is code, whatever it calls.
  if (name.starts_with("%{")) return true;  // "%{$_.Delete()}" written without blanks
  if (name == "foreach-object" || name == "%" || name == "foreach") {
    return std::any_of(after.begin(), after.end(), [](const Word& w) {
      return w.lower.find('{') != std::string_view::npos || w.lower == "-process";
    });
  }
  return interpreter_runs_code(name, after, after_pipe);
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

// A ">" that writes somewhere other than a null device.
bool redirects_to_file(std::string_view s) {
  char quote = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (c != '>') continue;
    if (i > 0 && s[i - 1] == '>') continue;
    if (i + 1 < s.size() && (s[i + 1] == '&' || s[i + 1] == '>')) continue;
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
    if (!cut || !in(kNullTargets, target)) return true;
  }
  return false;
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
  char quote = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (c != '.' && c != ':') continue;
    std::size_t b = i + 1;
    if (c == ':') {
      if (b >= s.size() || s[b] != ':') continue;
      ++b;
    }
    std::size_t e = b;
    while (e < s.size() && ((s[e] >= 'a' && s[e] <= 'z') || (s[e] >= 'A' && s[e] <= 'Z') ||
                            (s[e] >= '0' && s[e] <= '9') || s[e] == '_'))
      ++e;
    if (e == b || e >= s.size() || s[e] != '(') continue;
    std::string member;
    for (std::size_t k = b; k < e; ++k)
      member += (s[k] >= 'A' && s[k] <= 'Z') ? static_cast<char>(s[k] - 'A' + 'a') : s[k];
    if (!in(kReadingMethods, member)) return true;
    i = e;
  }
  return false;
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
