/*
 * Exercises the runner behind the views in two ways. Small shell scripts are run as real programs,
 * which covers the environment, the folder, the size cap, start failures and the time limit.
 * Hand-built captures go straight to judge_view_output, which pins the order of its checks without
 * starting a process. Results are compared whole, so a success must match byte for byte and a
 * failure must match its sentence. The last test does the same for branch names, against a real
 * git repository.
 */
#include "tools/view_program.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/fake_programs.hpp"
#include "support/files.hpp"
#include "support/git_repo.hpp"
#include "support/temp_dir.hpp"

namespace tevask::tools {
namespace {

using namespace std::chrono_literals;

// The piece is a string rather than a char so that a multi-byte character can be repeated: 400
// times "é" is 400 characters but 800 bytes.
std::string repeated(std::string_view piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

// Real programs, each reaching one answer of the runner.
TEST(ViewProgram, EachAnswerFromARealProgram) {
  test::TempDir tmp;
  const auto dir = tmp.path().string();
  test::FakePrograms bin;
  struct Case {
    const char* what;
    std::string script;
    Result<std::string> answer;
  };
  // In the excerpt case two line ends and two spaces precede the 1000 letters. Cutting before
  // trimming would spend four of the 400 places on them and leave 396 letters, so the expected 400
  // proves the order. The size cases sit on both sides of the cap: 4 * 1024 * 1024 = 4194304 bytes
  // pass, 4194305 do not.
  const Case cases[] = {
      {"a word and its line end, kept as they are", "echo palabra", "palabra\n"},
      {"the query input and git's two variables, set for every program",
       "printf '%s|%s|%s' \"$TEVASK_QUERY_INPUT\" \"$GIT_OPTIONAL_LOCKS\" \"$GIT_TERMINAL_PROMPT\"",
       "consulta «x»|0|0"},
      {"run in the folder given", "pwd", dir + "\n"},
      {"a failure takes the error stream, not the output",
       "echo salida; echo 'fatal: no es un repositorio' >&2; exit 1",
       fail("prog · fatal: no es un repositorio")},
      {"a failure without error output ends with the separator", "exit 2", fail("prog · ")},
      {"the error excerpt is trimmed, then cut to 400 characters",
       "printf '\\n\\n  %s  \\n\\n' \"$(printf 'é%.0s' $(seq 1000))\" >&2; exit 3",
       fail("prog · " + repeated("é", 400))},
      {"output that is not UTF-8", "printf 'a\\377b'", fail("La salida no es UTF-8 válido.")},
      {"a failure whose error output is not UTF-8", "printf '\\377' >&2; exit 1",
       fail("La salida no es UTF-8 válido.")},
      {"exactly 4 MiB is accepted", "head -c 4194304 /dev/zero | tr '\\0' a",
       std::string(4194304, 'a')},
      {"one byte more is refused", "head -c 4194305 /dev/zero",
       fail("Demasiados resultados para mostrarlos aquí.")},
      {"a program that would fill the pipe for ever is stopped at the cap", "exec yes",
       fail("Demasiados resultados para mostrarlos aquí.")},
      {"too much error output of a failing run", "head -c 5000000 /dev/zero >&2; exit 1",
       fail("Demasiados resultados para mostrarlos aquí.")},
  };
  for (const auto& c : cases) {
    auto program = bin.add("prog", c.script);
    // The empty braces are the program's arguments; the last value is the query input that the
    // second case prints back.
    auto answer = run_view_program(dir, program.string(), {}, "consulta «x»");
    // The program's own name stands in the sentences, as the caller gave it.
    if (!answer && answer.error().starts_with(program.string()))
      answer = fail("prog" + answer.error().substr(program.string().size()));
    EXPECT_EQ(answer, c.answer) << c.what;
  }
}

TEST(ViewProgram, FailuresBeforeAnyOutput) {
  test::TempDir tmp;
  test::FakePrograms bin;
  auto program = bin.add("prog", "echo hola").string();
  // A bare name, without a slash, is looked up in the PATH, and the sentence repeats it.
  EXPECT_EQ(run_view_program(tmp.path().string(), "no-such-program-tevask", {}, ""),
            fail("No se encontró no-such-program-tevask en el PATH. Instálalo para usar esta "
                 "vista."));
  EXPECT_EQ(run_view_program((tmp.path() / "gone").string(), program, {}, ""),
            fail("No such file or directory (os error 2)"))
      << "the system's words, alone";
  // The explicit length 3 keeps the zero byte inside the argument; built from the literal alone,
  // the string would end after "a". A program's arguments end at their first zero byte, so this
  // one cannot be passed on whole.
  EXPECT_EQ(run_view_program(tmp.path().string(), program, {std::string("a\0b", 3)}, ""),
            fail("Invalid argument (os error 22)"));
  // An empty input still sets the variable.
  auto set = bin.add("set", "[ \"${TEVASK_QUERY_INPUT+x}\" = x ] && echo puesta");
  // The shell expands ${NAME+x} to x when the variable is set, even if empty. Were it unset, the
  // script would print nothing and exit with 1, giving a failure.
  EXPECT_EQ(run_view_program(tmp.path().string(), set.string(), {}, ""), "puesta\n");
}

TEST(ViewProgram, NoAnswerInTimeEndsTheWholeGroup) {
  test::TempDir tmp;
  test::FakePrograms bin;
  auto pid_file = tmp.path() / "pid";
  struct Case {
    const char* what;
    std::string script;
  };
  // Both scripts note the pid of a background sleep. In the second the shell exits at once, but
  // the sleep has inherited its output and holds the pipe open, so no end of file arrives. Sixty
  // seconds outlast the 1 s limit plus the 10 s of polling below, so a sleep that ends by itself
  // cannot pass for a killed one.
  const Case cases[] = {
      {"a program that never ends", "sleep 60 & echo $! > '" + pid_file.string() + "'; wait"},
      {"a program that ended but left a descendant on its output",
       "sleep 60 & echo $! > '" + pid_file.string() + "'; echo parcial"},
  };
  for (const auto& c : cases) {
    auto program = bin.add("docker", c.script);
    // The second case has already printed "parcial" by then, yet the answer is the timeout
    // sentence alone.
    EXPECT_EQ(run_view_program(tmp.path().string(), program.string(), {}, "", 1s),
              fail(program.string() + " no ha respondido en 1 segundos."))
        << c.what;
    auto pid = test::slurp(pid_file);
    ASSERT_FALSE(pid.empty());
    // Drops the line end written by echo, which would spoil the /proc path. The assertion above
    // must come first, since pop_back on an empty string is undefined.
    pid.pop_back();
    bool gone = false;
    // A killed process may take a moment to vanish, so this polls up to 2000 times 5 ms, about 10
    // seconds.
    for (int i = 0; i < 2000 && !gone; ++i) {
      auto stat = test::slurp("/proc/" + pid + "/stat");
      // The state letter follows the command name, which is in parentheses and may itself contain
      // some, hence the search for the last one: in "123 (sleep) Z 1" two places past it stands Z.
      // A zombie counts as gone, because it is dead and only waits to be reaped by its parent.
      gone = stat.empty() || stat.substr(stat.rfind(')') + 2, 1) == "Z";
      if (!gone) std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(gone) << c.what << ": the descendant was killed with the group";
  }
}

// The judgement of a run that ended in time, branch by branch in its order.
TEST(ViewProgram, TheJudgementInItsOrder) {
  auto out = [](std::string bytes) {
    host::CapturedStream s;
    s.bytes = std::move(bytes);
    return s;
  };
  host::CapturedStream lost;
  lost.lost = true;
  host::CapturedStream broken;
  broken.read_error = "Input/output error (os error 5)";
  // Carries all three faults at once, so the answer shows which check runs first.
  host::CapturedStream both_faults = broken;
  both_faults.lost = both_faults.overflowed = true;
  host::CapturedStream too_long = out(std::string(kViewOutputLimit + 1, 'a'));
  too_long.overflowed = true;
  struct Case {
    const char* what;
    host::Captured run;
    Result<std::string> answer;
  };
  // Each run lists the exit, then the output, then the error stream. The exit chooses the stream
  // to judge, with one exception: signal 13 is SIGPIPE, which a writer gets once its reader has
  // closed the pipe, so an overflowed output still decides there. With signal 9 and a short
  // output, the empty error stream is used.
  const Case cases[] = {
      {"a lost stream comes first",
       {host::NormalExit{0}, both_faults, out("")},
       fail("Error al leer la salida.")},
      {"lost on the chosen stream only",
       {host::NormalExit{1}, out("ok"), lost},
       fail("Error al leer la salida.")},
      {"then a read error",
       {host::NormalExit{0}, broken, out("")},
       fail("Input/output error (os error 5)")},
      {"then the size",
       {host::NormalExit{0}, too_long, out("")},
       fail("Demasiados resultados para mostrarlos aquí.")},
      {"then UTF-8",
       {host::NormalExit{0}, out("\xff"), out("")},
       fail("La salida no es UTF-8 válido.")},
      {"success gives the output untouched",
       {host::NormalExit{0}, out(" a \n"), out("ignored")},
       " a \n"},
      {"a failure ignores a faulty output",
       {host::NormalExit{1}, broken, out(" error ")},
       fail("git · error")},
      {"killed by a signal is a failure", {host::SignalExit{9}, out("x"), out("")}, fail("git · ")},
      {"killed writing past the cap is too much output",
       {host::SignalExit{13}, too_long, out("")},
       fail("Demasiados resultados para mostrarlos aquí.")},
  };
  for (const auto& c : cases) EXPECT_EQ(judge_view_output("git", c.run), c.answer) << c.what;
}

TEST(ViewProgram, BranchNamesGitTakesUnchanged) {
  test::isolate_git_config();
  test::TempDir tmp;
  auto repo = test::committed_repo(tmp);
  struct Case {
    const char* name;
    bool accepted;
  };
  // "@{-1}" is git's shorthand for the previously checked out branch; git would resolve it to
  // another name, so it does not come back unchanged. Names with a leading dash could be read as
  // options.
  const Case cases[] = {
      {"feature/nueva", true}, {"año", true},   {"", false},    {"-x", false},
      {"--force", false},      {"a..b", false}, {"a b", false}, {"@{-1}", false},
      {"x.lock", false},       {"HEAD", false},
  };
  for (const auto& c : cases) {
    auto r = check_branch_name(repo.string(), c.name);
    // The streamed r.error() is evaluated only when the expectation fails, so it is not read from
    // a success.
    if (c.accepted)
      EXPECT_TRUE(r) << c.name << ": " << r.error();
    else
      EXPECT_EQ(r, fail("Git no admite ese nombre de rama.")) << c.name;
  }
  // The report's own check passes git's words on.
  auto refused = check_new_branch(repo.string(), "a..b");
  // Stops the test here on a success, which would have no error to read below.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "git · fatal: 'a..b' is not a valid branch name");
}

}  // namespace
}  // namespace tevask::tools
