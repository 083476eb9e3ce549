// Streamed children: start failures told apart, the time limit that kills the whole group,
// and an input whose reader is gone.
#include "host/child.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "support/temp_dir.hpp"

namespace tevask::host {
namespace {

using namespace std::chrono_literals;

ChildSpec shell(std::string line) {
  ChildSpec job;
  job.program = "/bin/sh";
  job.args = {"-c", std::move(line)};
  return job;
}

TEST(Child, StartFailuresSayWhetherTheProgramWasFound) {
  ChildSpec missing;
  missing.program = "tevask-no-such-program";
  auto a = Child::start(missing, {}, 1s);
  ASSERT_FALSE(a);
  EXPECT_TRUE(a.error().not_found);

  // A working folder that does not exist is not a missing program.
  auto job = shell("true");
  job.cwd = "/nonexistent/folder";
  auto b = Child::start(job, {}, 1s);
  ASSERT_FALSE(b);
  EXPECT_FALSE(b.error().not_found);
  EXPECT_FALSE(b.error().description.empty());
}

TEST(Child, CollectsBothStreamsAndTheExitCode) {
  // More than a pipe holds on each stream, written in turns.
  auto child = Child::start(
      shell("i=0; while [ $i -lt 2000 ]; do echo 0123456789012345678901234567890123456789; "
            "echo e0123456789012345678901234567890123456789 >&2; i=$((i+1)); done; exit 3"),
      {}, 30s);
  ASSERT_TRUE(child);
  auto out = collect(*child);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->out.size(), 2000u * 41);
  EXPECT_EQ(out->err.size(), 2000u * 42);
  EXPECT_EQ(exit_code(out->status), 3);
  EXPECT_FALSE(out->timed_out);
}

TEST(Child, TheTimeLimitKillsTheWholeGroup) {
  test::TempDir tmp;
  auto marker = tmp.path() / "late";
  // The grandchild holds the pipe open; only killing the group ends the read.
  auto child = Child::start(shell("(sleep 3; touch '" + marker.string() + "') & wait"), {}, 300ms);
  ASSERT_TRUE(child);
  auto begun = std::chrono::steady_clock::now();
  auto out = collect(*child);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 2500ms);
  std::this_thread::sleep_for(3500ms);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(Child, DroppingARunningChildEndsIt) {
  auto child = Child::start(shell("exec sleep 30"), {Stdio::Null, Stdio::Pipe, Stdio::Null}, 60s);
  ASSERT_TRUE(child);
  auto begun = std::chrono::steady_clock::now();
  { Child gone = std::move(*child); }
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s);
}

TEST(Child, WritingToAnInputNobodyReadsIsAnError) {
  // SIGPIPE at its default would end the test process.
  auto old = ::signal(SIGPIPE, SIG_DFL);
  auto child =
      Child::start(shell("exec 0<&-; exit 0"), {Stdio::Pipe, Stdio::Pipe, Stdio::Pipe}, 10s);
  ASSERT_TRUE(child);
  std::this_thread::sleep_for(300ms);
  auto written = child->write_input(std::string(1 << 16, 'x'));
  EXPECT_FALSE(written);
  ::signal(SIGPIPE, old);
}

}  // namespace
}  // namespace tevask::host
