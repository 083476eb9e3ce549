#include "policy/allow_list.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "policy/bash_reading.hpp"
#include "policy/private_paths.hpp"
#include "policy/spare.hpp"

namespace tevask::policy {
namespace {

bool name_char(char c, bool first) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         (!first && c >= '0' && c <= '9');
}

// Whether every expansion the shell makes in the word is of a plain variable ("$NAME",
// "${NAME}"): such a word may become any word, but nothing runs while it does. A glob or a
// brace expansion also becomes only words. Anything else ("${!x}", "${x@P}", "$'…'", "$1")
// is not in the subset.
bool plain_expansions(const Word& w) {
  const std::string_view t = w.text;
  bool any_dollar = t.starts_with('~');
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '`') return false;
    if (t[i] != '$') continue;
    any_dollar = true;
    std::size_t k = i + 1;
    const bool braced = k < t.size() && t[k] == '{';
    if (braced) ++k;
    const std::size_t from = k;
    while (k < t.size() && name_char(t[k], k == from)) ++k;
    if (k == from) return false;
    if (braced) {
      if (k >= t.size() || t[k] != '}') return false;
      ++k;
    }
    i = k - 1;
  }
  return any_dollar || w.split;
}

// Whether every variable the word expands is a place or a setting of the session.
bool known_variables(std::string_view t) {
  for (std::size_t i = t.find('$'); i != std::string_view::npos; i = t.find('$', i + 1)) {
    std::size_t k = i + 1;
    if (k < t.size() && t[k] == '{') ++k;
    const std::size_t from = k;
    while (k < t.size() && name_char(t[k], k == from)) ++k;
    const std::string_view name = t.substr(from, k - from);
    if (!session_variable(name)) return false;
  }
  return true;
}

// Builtins and the like that leave the shell different for later lines.
constexpr auto kStateChanging = std::to_array<std::string_view>(
    {"alias",    "unalias",       "export",    "declare",      "typeset",  "local",
     "readonly", "unset",         "set",       "shopt",        "trap",     "eval",
     "exec",     "source",        ".",         "hash",         "enable",   "builtin",
     "read",     "mapfile",       "readarray", "let",          "bind",     "complete",
     "compopt",  "ulimit",        "umask",     "command",      "function", "set-alias",
     "sal",      "new-alias",     "nal",       "set-variable", "sv",       "new-variable",
     "nv",       "import-module", "ipmo",      "set-item",     "si",       "printf"});

// "{rm,-rf,x}" and "{a..c}" become several words to bash. The quotes are gone from the text by
// now, so a quoted brace pair counts too: a confirmation more, never a word misread.
bool may_expand_braces(std::string_view text) {
  for (auto open = text.find('{'); open != std::string_view::npos;
       open = text.find('{', open + 1)) {
    const auto close = text.find('}', open + 1);
    if (close == std::string_view::npos) return false;
    const auto inside = text.substr(open + 1, close - open - 1);
    if (inside.find(',') != std::string_view::npos || inside.find("..") != std::string_view::npos)
      return true;
  }
  return false;
}

// The files builds and test runners read their steps from.
bool writes_build_file(const std::vector<std::string>& written) {
  constexpr auto kBuildFiles =
      std::to_array<std::string_view>({"Makefile",        "makefile",
                                       "GNUmakefile",     "CMakeLists.txt",
                                       "build.ninja",     "package.json",
                                       "Cargo.toml",      "build.rs",
                                       "go.mod",          "pom.xml",
                                       "build.gradle",    "build.gradle.kts",
                                       "settings.gradle", "settings.gradle.kts",
                                       "setup.py",        "pyproject.toml",
                                       "conftest.py",     "pytest.ini",
                                       "tox.ini",         "setup.cfg"});
  for (const auto& w : written) {
    const std::string_view name = std::string_view(w).substr(w.rfind('/') + 1);
    if (std::find(kBuildFiles.begin(), kBuildFiles.end(), name) != kBuildFiles.end()) return true;
  }
  return false;
}

// Where the commands after a `cd` of the line stand: a plain relative folder below the one
// known, else a folder the line does not know, where no write is known to be new.
PathFacts after_cd(const PathFacts& here, const Command& cmd) {
  PathFacts there{{}, here.tracked_unmodified};
  if (here.folder.empty() || cmd.words.size() != 2 || cmd.words[0].text == "popd") return there;
  const Word& to = cmd.words[1];
  const std::string_view t = to.text;
  if (!to.certain || t.empty() || t.starts_with('/') || t.starts_with('-') || t.starts_with('~'))
    return there;
  for (const auto& part : std::filesystem::path(t))
    if (part == "..") return there;
  there.folder = here.folder / t;
  return there;
}

}  // namespace

Judgement judge_reading(const Reading& reading, const PathFacts& facts, int depth) {
  if (!reading.certain) return {reason::kUncertain};
  if (reading.compound) return {reason::kShellForm};
  std::vector<std::string> written;
  bool in_written = false;  // a cd of the line went into a folder it wrote
  PathFacts here = facts;
  Judgement all;
  spare::Lent<Arg> lent;
  std::vector<Arg>& args = *lent;
  for (const Command& cmd : reading.commands) {
    if (cmd.words.empty() && !cmd.assignments.empty()) return {reason::kShellForm};
    for (const Word& a : cmd.assignments) {
      const std::string_view text = a.text;
      const std::string_view name = text.substr(0, text.find('='));
      if (!a.certain || !ordinary_variable(name)) return {reason::kShellForm};
    }
    bool input = false;
    for (const Redirect& r : cmd.redirects) {
      const Word& t = r.target;
      switch (r.kind) {
        case RedirectKind::Duplicate:
          break;
        case RedirectKind::Text:
          return {reason::kShellForm};
        case RedirectKind::Read:
          if (!t.certain) return {reason::kVariable};
          if (names_private_file(t.text)) return {reason::kPrivate};
          // bash itself connects to the host these names give, which learns what they hold.
          if (t.text.starts_with("/dev/tcp/") || t.text.starts_with("/dev/udp/"))
            return {reason::kSends};
          input = true;
          break;
        case RedirectKind::Write:
        case RedirectKind::Append: {
          if (t.certain && t.text == "/dev/null") break;
          const Arg path{t.text, !t.certain, t.split};
          if (auto why = new_file_check(here, &written, path); !why.empty()) return {why};
          written.push_back(normal_path(t.text));
          break;
        }
      }
    }
    if (cmd.words.empty()) continue;
    args.clear();
    args.reserve(cmd.words.size());
    for (const Word& w : cmd.words) {
      if (!w.certain && !plain_expansions(w)) return {reason::kShellForm};
      if (!w.certain && !known_variables(w.text)) return {reason::kVariable};
      if (may_expand_braces(w.text)) return {reason::kShellForm};
      args.push_back({w.text, !w.certain, w.split});
    }
    CommandContext c{here, cmd.piped, input, &written, depth, &judge_bash_line};
    const Judgement j = judge_command(args, c);
    if (j.delicate()) return j;
    const std::string_view program = cmd.words.front().text;
    // A build started in a folder the line cloned, unpacked or wrote, or after the line wrote
    // a build's own file, runs what the line brought.
    if (in_written || (!written.empty() && writes_build_file(written)))
      if (const Program* p = find_program(program); p && p->builds)
        return {reason::kDownloadedCode};
    // A file the line wrote before may be a link the new folder's names lead through.
    if (program == "cd" || program == "pushd" || program == "popd") {
      if (cmd.words.size() == 2) {
        const std::string to = normal_path(cmd.words[1].text);
        for (const auto& w : written)
          in_written = in_written || to == w || (to.starts_with(w) && to[w.size()] == '/');
      }
      here = written.empty() ? after_cd(here, cmd) : PathFacts{{}, here.tracked_unmodified};
    }
    all.network = all.network || j.network;
  }
  return all;
}

Judgement judge_bash_line(std::string_view line, const PathFacts& facts, int depth) {
  return judge_reading(read_bash(line), facts, depth);
}

bool reading_changes_shell(const Reading& reading) {
  if (!reading.certain || reading.compound) return true;
  for (const Command& c : reading.commands) {
    if (c.words.empty()) {
      if (!c.assignments.empty()) return true;
      continue;
    }
    std::string name = c.words.front().text;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (!c.words.front().certain ||
        std::find(kStateChanging.begin(), kStateChanging.end(), name) != kStateChanging.end())
      return true;
  }
  return false;
}

}  // namespace tevask::policy
