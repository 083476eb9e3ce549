/*
 * Checks how a typed command line is judged to start an interactive program, by running tables of
 * lines through the parser and the rules. parse_program finds the program word and its arguments,
 * builtin_interactive gives a line a kind and a label or nothing, and detect_interactive adds the
 * user's own lists. Results of the last two are flattened to text by describe, so that a row can
 * state its expectation as one string.
 */
#include "sessions/interactive.hpp"

#include <gtest/gtest.h>

namespace tevask::interactive {
namespace {

using activities::InteractiveKind;

// The kind's name is looked up by the enum's numeric value, so kInteractiveKinds must keep the
// order of InteractiveKind. A remote ssh to web01 reads "remote ssh web01".
std::string describe(const std::optional<activities::Interactive>& m) {
  if (!m) return "none";
  return std::string(activities::kInteractiveKinds[static_cast<std::size_t>(m->kind)]) + " " +
         m->label;
}

TEST(ParseProgram, FindsTheProgramWordBehindWrappersAndAssignments) {
  struct Case {
    const char* line;
    std::optional<ParsedProgram> expected;
  };
  // A line gives nothing when it holds a chain character or when no program word is left after
  // wrappers, options and assignments. In "nice -n 10 vim" the wrapper and its option are skipped,
  // which leaves 10 as the program. An unclosed quote runs to the end of the line, and a second
  // line is ignored.
  const Case cases[] = {
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"git status && vim", std::nullopt},
      {"cat a | less", std::nullopt},
      {"echo 'a;b'", std::nullopt},  // quotes do not protect a chain character
      {"LANG=C sudo -E vim notas.txt", ParsedProgram{"vim", {"notas.txt"}}},
      {"nice -n 10 vim", ParsedProgram{"10", {"vim"}}},  // option values are not skipped
      {"env", std::nullopt},
      {"sudo -i", std::nullopt},
      {"& 'C:\\Program Files\\Python311\\python.exe'", ParsedProgram{"python", {}}},
      {"vim \"a b\" '' c", ParsedProgram{"vim", {"a b", "", "c"}}},
      {"vim 'never closed", ParsedProgram{"vim", {"never closed"}}},
      {"  htop  \r\nsecond line", ParsedProgram{"htop", {}}},
      {"ls\u00a0-l", ParsedProgram{"ls", {"-l"}}},  // Unicode white space separates words
  };
  for (const auto& c : cases) EXPECT_EQ(parse_program(c.line), c.expected) << c.line;
}

TEST(ParseProgram, NormalisesProgramNames) {
  struct Case {
    const char* word;
    const char* expected;
  };
  // Folder, extension and minor version are dropped and the rest is lowercased, beyond ASCII too.
  // A bare R keeps its capital, while R.exe becomes r.
  const Case cases[] = {
      {"C:\\Python311\\python.exe", "python"},
      {"python3.12", "python3"},
      {"pythonw.exe", "pythonw"},
      {"Vim.EXE", "vim"},
      {"R", "R"},
      {"R.exe", "r"},
      {"/usr/bin/env", "env"},
      {"ÉDIT", "édit"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_program_name(c.word), c.expected) << c.word;
}

TEST(BuiltinInteractive, RecognisesEachKindByItsRules) {
  struct Case {
    const char* line;
    const char* expected;
  };
  // For ssh the values of -p, -l and -i must not be taken for the host, and a word after the host
  // is a remote command, so the line is not interactive. docker exec needs both i and t, in either
  // order. A -h right after vim gives none, but after a file name it does not.
  const Case cases[] = {
      {"ssh -p 2222 -l admin web01", "remote ssh web01"},
      {"ssh web01 uptime", "none"},
      {"ssh", "none"},
      {"ssh -i clave.pem web01", "remote ssh web01"},
      {"ssh -v web01", "remote ssh web01"},
      {"ssh -t web01 top", "none"},
      {"wsl", "remote wsl"},
      {"wsl -e ls", "none"},
      {"wsl -d Ubuntu", "remote wsl"},
      {"telnet host", "remote telnet host"},
      {"docker exec -it web bash", "remote docker exec web"},
      {"docker exec -ti web sh", "remote docker exec web"},
      {"docker exec web ls", "none"},
      {"docker attach web", "remote docker attach web"},
      {"docker run", "none"},
      {"docker run ubuntu", "none"},
      {"docker ps", "none"},
      {"kubectl run -i -t prueba --image=busybox", "remote kubectl run prueba"},
      {"bash", "shell bash"},
      {"pwsh -NoLogo", "shell pwsh"},
      {"bash script.sh", "none"},
      {"cmd /C dir", "none"},
      {"powershell -Command Get-Date", "none"},
      {"python", "repl python"},
      {"python -i", "repl python"},
      {"python script.py", "none"},
      {"python -c 'print(1)'", "none"},
      {"psql -d ventas", "repl psql ventas"},
      {"mysql -u root -p", "none"},
      {"sqlite3 datos.db", "repl sqlite3 datos.db"},
      {"R", "repl R"},
      {"top", "screen top"},
      {"top -h", "none"},
      {"vim -h", "none"},
      {"vim notas.txt -h", "screen vim notas.txt"},
      {"less --help", "screen less"},
      {"ls -la", "none"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(describe(builtin_interactive(c.line)), c.expected) << c.line;
}

TEST(DetectInteractive, TheUsersListsComeFirst) {
  const std::vector<std::string> none;
  struct Case {
    const char* line;
    std::vector<std::string> interactive;
    std::vector<std::string> plain;
    const char* expected;
  };
  // The order is the plain list, then the built-in rules, then the interactive list. The last
  // gives the kind shell and the whole trimmed line as label, even for "python script.py", which
  // the built-in rules reject.
  const Case cases[] = {
      {"python", {}, {"python"}, "none"},
      {"python", {"python"}, {"python"}, "none"},  // plain is checked first
      {"  deploy --prod  ", {"deploy"}, {}, "shell deploy --prod"},
      {"python script.py", {"python"}, {}, "shell python script.py"},
      {"psql ventas", {"psql"}, {}, "repl psql ventas"},  // the built-in kind wins
      {"deploy", {}, {}, "none"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(describe(detect_interactive(c.line, c.interactive, c.plain)), c.expected) << c.line;

  // "deploy " has 7 characters, so the line has 100 and its label must be cut to the first 60.
  std::string long_line = "deploy " + std::string(93, 'x');
  auto m = detect_interactive(long_line, {"deploy"}, none);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->label, long_line.substr(0, 60));
}

}  // namespace
}  // namespace tevask::interactive
