/*
 * Judges a command line by its text alone. parse_program takes the first line, refuses chains,
 * splits it into words and steps over wrappers and assignments; the normalised program name then
 * picks one rule in builtin_interactive. A rule reads the words after the program and answers with
 * a kind and a label, or with nothing when the line would run one command and return.
 * detect_interactive sets the caller's two lists around those rules. No state is kept between
 * calls.
 */
#include "sessions/interactive.hpp"

#include <algorithm>
#include <array>

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace tevask::interactive {
namespace {

using activities::Interactive;
using activities::InteractiveKind;

// Compared with the result of normalize_program_name, so an entry has to be lower case and without
// a Windows ending to match; "R" is the exception that function makes.
constexpr std::array<std::string_view, 34> kReplPrograms = {
    "python",  "python3", "py",    "ipython", "node",    "deno",         "bun",
    "irb",     "pry",     "psql",  "mysql",   "mariadb", "sqlite3",      "redis-cli",
    "mongosh", "mongo",   "ghci",  "iex",     "erl",     "lua",          "luajit",
    "julia",   "R",       "php",   "clj",     "scala",   "sbcl",         "racket",
    "ocaml",   "utop",    "swift", "kotlinc", "jshell",  "dotnet-script"};
// These names stand in kReplPrograms too, because repl_rule is reached through that table. Here
// they mark the programs whose bare argument names a database and not a script.
constexpr std::array<std::string_view, 7> kDatabaseClients = {
    "psql", "mysql", "mariadb", "sqlite3", "redis-cli", "mongosh", "mongo"};
constexpr std::array<std::string_view, 34> kScreenPrograms = {
    "vim",  "nvim",    "vi",         "view",   "nano",   "micro",   "helix", "hx",   "emacs",
    "htop", "top",     "btop",       "btm",    "atop",   "glances", "less",  "more", "most",
    "man",  "lazygit", "lazydocker", "tig",    "k9s",    "ranger",  "nnn",   "lf",   "mc",
    "yazi", "ncdu",    "tmux",       "screen", "zellij", "watch",   "gitui"};
constexpr std::array<std::string_view, 14> kShellPrograms = {
    "sh",   "nu",   "zsh",  "cmd",  "ksh",   "csh",    "bash",
    "fish", "pwsh", "dash", "tcsh", "xonsh", "elvish", "powershell"};
// Words that parse_program steps over to find the real program. "&" is PowerShell's call operator.
constexpr std::array<std::string_view, 9> kWrappers = {"sudo", "doas",    "time", "nice", "nohup",
                                                       "env",  "command", "exec", "&"};
// Options of ssh that take a value. When the letter stands alone, the value is the next word and
// must not be counted as a host.
constexpr std::string_view kSshValueOptions = "bcDEeFIiJLlmOopQRSWw";

template <std::size_t N>
bool among(const std::array<std::string_view, N>& table, std::string_view name) {
  return std::find(table.begin(), table.end(), name) != table.end();
}

// A braced list cannot deduce the array size of the template above, so lists written in place need
// this overload.
bool among(std::initializer_list<std::string_view> table, std::string_view name) {
  return std::find(table.begin(), table.end(), name) != table.end();
}

// Positional: empty, or not an option.
bool positional(const std::string& word) {
  return word.empty() || !word.starts_with('-');
}

std::optional<std::string> first_positional(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (positional(a)) return a;
  return std::nullopt;
}

// Quotes group characters and are dropped, also in the middle of a word: a"b c"d gives the single
// word "ab cd". A backslash is an ordinary character, which keeps Windows paths whole.
std::vector<std::string> split_words(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t start = pos;
    char32_t c = utf8::next(line, pos);
    std::string_view bytes = line.substr(start, pos - start);
    // Inside quotes just the same quote character ends the quoting; white space and the other
    // quote are taken as text.
    if (quote != 0) {
      if (c == static_cast<char32_t>(quote))
        quote = 0;
      else
        word.append(bytes);
      continue;
    }
    if (text::is_white_space(c)) {
      if (in_word) words.push_back(std::move(word));
      // The string was moved from when a word was stored, so it is cleared before it is used
      // again.
      word.clear();
      in_word = false;
      continue;
    }
    // Set for an opening quote as well, so that '' yields an empty word instead of vanishing.
    in_word = true;
    if (c == '\'' || c == '"')
      quote = static_cast<char>(c);
    else
      word.append(bytes);
  }
  // The last word has no white space after it to store it; an unclosed quote ends here too.
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::optional<Interactive> marker(InteractiveKind kind, std::string label) {
  return Interactive{kind, std::move(label)};
}

// One positional word is the host and means a login; a second one is a remote command, and none
// leaves nowhere to go. "ssh -p 22 box" skips 22 and gives the label "ssh box", while "ssh box
// uptime" finds two words and gives nothing.
std::optional<Interactive> ssh_rule(const std::string& program,
                                    const std::vector<std::string>& args) {
  std::vector<const std::string*> found;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& a = args[i];
    if (positional(a)) {
      found.push_back(&a);
    } else if (a.size() == 2 && kSshValueOptions.find(a[1]) != std::string_view::npos) {
      // Just the two-character form takes the next word: "-p22" already carries its value.
      ++i;  // its value
    }
  }
  if (found.size() != 1) return std::nullopt;
  return marker(InteractiveKind::Remote, program_label(program, *found.front()));
}

bool all_ascii_letters(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// "run" and "exec" hold the terminal when both a tty and interactive input are asked for; "attach"
// needs neither flag. "docker run -it ubuntu" gives the label "docker run ubuntu".
std::optional<Interactive> container_rule(const std::string& program,
                                          const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  const auto& sub = args[0];
  if (sub != "run" && sub != "exec" && sub != "attach") return std::nullopt;
  if (args.size() == 1 && sub != "attach") return std::nullopt;
  bool tty = false;
  bool interactive = false;
  for (std::size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
    const auto& w = args[i];
    if (w == "--tty") tty = true;
    if (w == "--interactive") interactive = true;
    // Short options may be joined, so "-it" sets both flags. The letters-only test keeps a value
    // such as "-p80:80" from being read as a group of flags.
    if (w.size() > 1 && w.starts_with('-') && !w.starts_with("--") &&
        all_ascii_letters(std::string_view(w).substr(1))) {
      if (w.find('i') != std::string::npos) interactive = true;
      if (w.find('t') != std::string::npos) tty = true;
    }
  }
  if (!(tty && interactive) && sub != "attach") return std::nullopt;
  std::string label = program + " " + sub;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (positional(args[i])) {
      label += " " + args[i];
      break;
    }
  }
  return marker(InteractiveKind::Remote, std::move(label));
}

// True when the shell would wait for input: no arguments, or options of which none hands it a
// command or a file. "bash -l" passes; "bash deploy.sh" and "bash -c ls" do not.
bool shell_rule(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    auto l = text::to_lower(a);
    if (l.empty() || !(l.starts_with('-') || l.starts_with('/'))) return false;
    if (among({"-c", "-f", "/c", "/k", "-e", "-file", "-command", "-encodedcommand"}, l))
      return false;
  }
  return true;
}

// Options are compared as typed, without the lower-casing of shell_rule. A positional word is a
// script to an interpreter, so "python app.py" gives nothing, but "psql shop" is a session
// labelled "psql shop".
std::optional<Interactive> repl_rule(const std::string& program,
                                     const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (among({"-c", "-e", "-m", "-f", "-V", "-h", "-p", "--eval", "--file", "--help", "--print",
               "--command", "--version"},
              a))
      return std::nullopt;
  auto p = first_positional(args);
  if (among(kDatabaseClients, program))
    return marker(InteractiveKind::Repl, program_label(program, p));
  if (p) return std::nullopt;
  return marker(InteractiveKind::Repl, program);
}

}  // namespace

// The result is a view into `command` and must not outlive it. A carriage return with no line feed
// after it stays.
std::string_view first_line(std::string_view command) {
  auto lf = command.find('\n');
  if (lf == std::string_view::npos) return command;
  auto line = command.substr(0, lf);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::string normalize_program_name(std::string_view word) {
  auto slash = word.find_last_of("/\\");
  std::string_view part = slash == std::string_view::npos ? word : word.substr(slash + 1);
  std::string name = text::to_lower(part);
  if (name.size() >= 4) {
    // Each ending has four characters, which the length test and the cut both rely on.
    for (std::string_view ending : {".exe", ".cmd", ".bat", ".com", ".ps1"})
      if (name.ends_with(ending)) return name.substr(0, name.size() - 4);
  }
  // Tested before "python", which is a prefix of it and would take these names as well.
  if (name.size() >= 7 && name.starts_with("python3")) return "python3";
  if (name.size() >= 6 && name.starts_with("python")) return "python";
  // Tested on the word as typed, since `name` is already lower case.
  if (part == "R") return "R";
  return name;
}

std::string program_label(std::string_view program, const std::optional<std::string>& word) {
  std::string out(program);
  if (word) out += " " + *word;
  return out;
}

std::optional<ParsedProgram> parse_program(std::string_view command) {
  if (command.empty()) return std::nullopt;
  auto line = text::trim(first_line(command));
  if (line.empty()) return std::nullopt;
  // A single "&" is absent from this list because it may be the call operator in front of the
  // program.
  for (std::string_view chain : {"&&", "||", "|", ";"})
    if (line.find(chain) != std::string_view::npos) return std::nullopt;
  auto words = split_words(line);
  std::size_t i = 0;
  // "sudo -E FOO=1 vim a.txt" passes sudo with its option, then the assignment, and returns "vim"
  // with the one argument "a.txt".
  while (i < words.size()) {
    const auto& raw = words[i];
    auto name = normalize_program_name(raw);
    bool assignment = raw.find('=') != std::string::npos && !raw.starts_with('-');
    if (!among(kWrappers, name) && !assignment) {
      return ParsedProgram{std::move(name),
                           {words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end()}};
    }
    ++i;
    while (i < words.size() && !words[i].empty() && words[i].starts_with('-')) ++i;
  }
  return std::nullopt;
}

std::optional<Interactive> builtin_interactive(std::string_view command) {
  auto parsed = parse_program(command);
  if (!parsed) return std::nullopt;
  const auto& program = parsed->program;
  const auto& args = parsed->args;
  auto p = first_positional(args);
  if (program == "ssh" || program == "mosh") return ssh_rule(program, args);
  if (program == "wsl") {
    for (const auto& a : args)
      if (among({"-e", "-l", "--", "--exec", "--list", "--help", "--status", "--update",
                 "--install", "--version", "--shutdown"},
                a))
        return std::nullopt;
    return marker(InteractiveKind::Remote, "wsl");
  }
  if (program == "et" || program == "telnet")
    return marker(InteractiveKind::Remote, program_label(program, p));
  if (program == "kubectl" || program == "docker" || program == "podman")
    return container_rule(program, args);
  if (among(kShellPrograms, program)) {
    if (!shell_rule(args)) return std::nullopt;
    return marker(InteractiveKind::Shell, program);
  }
  // The prefix test is for names that keep their version: "python3.11.exe" loses its ending and
  // returns as "python3.11", which the table lacks.
  if (among(kReplPrograms, program) || (program.size() >= 6 && program.starts_with("python")))
    return repl_rule(program, args);
  if (among(kScreenPrograms, program)) {
    // Looks at the first argument alone: "vim --version" gives nothing, "vim a.txt" a screen
    // program.
    bool help = !args.empty() && among({"-v", "-h", "--help", "--version"}, args[0]);
    if (help && program != "less") return std::nullopt;
    return marker(InteractiveKind::Screen, program_label(program, p));
  }
  return std::nullopt;
}

std::optional<Interactive> detect_interactive(std::string_view command,
                                              const std::vector<std::string>& interactive_programs,
                                              const std::vector<std::string>& plain_programs) {
  auto parsed = parse_program(command);
  if (!parsed) return std::nullopt;
  auto listed = [&](const std::vector<std::string>& list) {
    return std::find(list.begin(), list.end(), parsed->program) != list.end();
  };
  // The lists are compared with the normalised name, so an entry "Vim.exe" would not match "vim".
  if (listed(plain_programs)) return std::nullopt;
  // Asked before the interactive list, so a listed program that a built-in rule accepts keeps that
  // rule's kind and label. The list adds what the rules turn down, labelled with the line cut to
  // 60 characters.
  if (auto found = builtin_interactive(command)) return found;
  if (listed(interactive_programs))
    return marker(InteractiveKind::Shell,
                  std::string(text::first_chars(text::trim(first_line(command)), 60)));
  return std::nullopt;
}

}  // namespace tevask::interactive
