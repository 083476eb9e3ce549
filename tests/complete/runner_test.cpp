#include "complete/runner.hpp"

#include <gtest/gtest.h>

#include <csignal>

#include "support/completion_programs.hpp"
#include "support/files.hpp"

namespace tevask::complete {
namespace {

using namespace std::chrono_literals;

host::ChildSpec script(const std::string& line) {
  host::ChildSpec child;
  child.program = "/bin/sh";
  child.args = {"-c", line};
  return child;
}

TEST(ProgramRunner, CollectsTheOutputAndTheExitCode) {
  auto quiet = run_with_timeout(script("exit 0"), 8s);
  ASSERT_TRUE(quiet);
  EXPECT_EQ(quiet->status, 0u);
  EXPECT_EQ(quiet->stdout_bytes, "");

  auto errors = run_with_timeout(script("echo no >&2; exit 1"), 8s);
  ASSERT_TRUE(errors);
  EXPECT_EQ(errors->status, 1u);
  EXPECT_EQ(errors->stdout_bytes, "");  // standard error is never collected

  auto big = run_with_timeout(script("head -c 3000000 /dev/zero"), 8s);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->stdout_bytes.size(), 3000000u);
}

TEST(ProgramRunner, GivesNothingPastTheLimitOrTheCap) {
  // Lines printed before the limit are not used either.
  EXPECT_FALSE(run_with_timeout(script("echo early; exec sleep 100"), 300ms));
  EXPECT_FALSE(run_with_timeout(script("exec cat /dev/zero"), 8s));  // endless output
  EXPECT_FALSE(run_with_timeout(script("head -c 4194305 /dev/zero"), 8s));
  EXPECT_TRUE(run_with_timeout(script("head -c 4194304 /dev/zero"), 8s));
  host::ChildSpec missing;
  missing.program = "/nonexistent/program";
  EXPECT_FALSE(run_with_timeout(missing, 8s));
}

TEST(ProgramRunner, ADescendantHoldingThePipeIsCutOffAtTheLimit) {
  test::TempDir tmp;
  auto pid_file = tmp.path() / "pid";
  // The descendant leaves the process group, so killing the group cannot reach it.
  auto got = run_with_timeout(
      script("setsid sh -c 'echo $$ > " + pid_file.string() + "; exec sleep 30' & echo ok"), 500ms);
  EXPECT_FALSE(got);
  auto pid = test::slurp(pid_file);
  if (!pid.empty()) ::kill(std::stoi(pid), SIGKILL);
}

TEST(ProgramRunner, ToolLinesAreCleanAndOnlyFromASuccess) {
  test::CompletionPrograms fake;
  fake.add("tool", "pwd; printf 'a\\r\\n\\n b \\n\\377\\n'; exit ${1:-0}");
  fake.add("sleeper", "echo partial; exec sleep 100");
  auto folder = fake.root().string();
  EXPECT_EQ(run_tool_lines("tool", {}, folder),
            (std::vector<std::string>{folder, "a", "b", "\xEF\xBF\xBD"}));
  EXPECT_TRUE(run_tool_lines("tool", {"2"}, folder).empty());
  EXPECT_TRUE(run_tool_lines("sleeper", {}, folder, 300ms).empty());
  EXPECT_TRUE(run_tool_lines("not-installed", {}, folder).empty());
  EXPECT_TRUE(run_tool_lines("tool", {}, "/nonexistent-folder").empty());
}

}  // namespace
}  // namespace tevask::complete
