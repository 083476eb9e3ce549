// Streamed children: start failures told apart, the time limit that kills the whole group,
// and an input whose reader is gone.
#include "host/child.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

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

// The grandchild holds the pipe open for ten minutes: the read ends only when the whole group
// is killed at the limit, however long that takes on a busy machine.
TEST(Child, TheTimeLimitKillsTheWholeGroup) {
  auto child = Child::start(shell("sleep 600 & wait"), {}, 300ms);
  ASSERT_TRUE(child);
  auto out = collect(*child);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->timed_out);
}

// Left running, the child would keep the destructor waiting for ten minutes.
TEST(Child, DroppingARunningChildEndsIt) {
  auto child = Child::start(shell("exec sleep 600"), {Stdio::Null, Stdio::Pipe, Stdio::Null}, 900s);
  ASSERT_TRUE(child);
  { Child gone = std::move(*child); }
}

TEST(Child, WritingToAnInputNobodyReadsIsAnError) {
  // SIGPIPE at its default would end the test process.
  auto old = ::signal(SIGPIPE, SIG_DFL);
  auto child = Child::start(shell("exec 0<&-; echo cerrada; exec sleep 30"),
                            {Stdio::Pipe, Stdio::Pipe, Stdio::Pipe}, 60s);
  ASSERT_TRUE(child);
  // Its input is closed once it says so.
  std::string said;
  char buf[64];
  while (!said.contains("cerrada")) {
    auto n = read_some(child->out().get(), buf);
    ASSERT_TRUE(n && *n > 0);
    said.append(buf, *n);
  }
  auto written = child->write_input(std::string(1 << 16, 'x'));
  EXPECT_FALSE(written);
  ::signal(SIGPIPE, old);
}

}  // namespace
}  // namespace tevask::host
