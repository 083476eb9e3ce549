// Streamed children: start failures told apart, the time limit that kills the whole group,
// and an input whose reader is gone.
#include "host/child.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/files.hpp"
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

// A process the test started through a child, gone or at least dead (a zombie waiting for init).
// Waits for the kill to land rather than guessing how long it takes.
bool ends_soon(const std::string& pid) {
  auto stat = std::filesystem::path("/proc") / pid / "stat";
  for (int i = 0; i < 2000; ++i) {
    auto text = test::slurp(stat);
    auto close = text.rfind(')');
    if (text.empty() || (close != text.npos && text.substr(close + 2, 1) == "Z")) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(ChildCapture, BothStreamsAtOnceAndTheExitWithoutPolling) {
  auto child = Child::start(
      shell("i=0; while [ $i -lt 3000 ]; do echo 0123456789012345678901234567890123456789; "
            "echo e0123456789012345678901234567890123456789 >&2; i=$((i+1)); done; exit 4"),
      {}, 60s);
  ASSERT_TRUE(child);
  EXPECT_GE(child->exit_fd(), 0) << "this kernel offers pidfds";
  auto run = capture(*child, {.max_stream = 1u << 20});
  ASSERT_TRUE(run) << run.error();
  ASSERT_TRUE(run->status);
  EXPECT_EQ(exit_code(*run->status), 4);
  EXPECT_EQ(run->out.bytes.size(), 3000u * 41);
  EXPECT_EQ(run->err.bytes.size(), 3000u * 42);
  EXPECT_FALSE(run->out.overflowed || run->err.overflowed);
}

TEST(ChildCapture, AStreamPastItsCapIsClosedThere) {
  // `yes` never ends on its own: only the closed pipe stops it.
  auto child = Child::start(shell("exec yes"), {}, 60s);
  ASSERT_TRUE(child);
  auto run = capture(*child, {.max_stream = 100'000});
  ASSERT_TRUE(run) << run.error();
  ASSERT_TRUE(run->status);
  EXPECT_TRUE(ended_by_broken_pipe(*run->status));
  EXPECT_TRUE(run->out.overflowed);
  EXPECT_EQ(run->out.bytes.size(), 100'001u);
}

TEST(ChildCapture, AfterExitOnlyTheChosenStreamIsAwaited) {
  // The grandchild keeps the error pipe open; a successful run needs only the output.
  auto job = shell("sleep 60 >/dev/null & echo listo");
  auto child = Child::start(job, {}, 120s);
  ASSERT_TRUE(child);
  auto run = capture(*child, {.after_exit = AfterExit::ByExitCode});
  ASSERT_TRUE(run) << run.error();
  ASSERT_TRUE(run->status) << "answered without waiting for the grandchild";
  EXPECT_EQ(run->out.bytes, "listo\n");
}

TEST(ChildCapture, ADescendantHoldingThePipeIsCutAtTheLimitWithItsGroup) {
  test::TempDir tmp;
  auto pid_file = tmp.path() / "pid";
  for (auto after : {AfterExit::Both, AfterExit::ByExitCode}) {
    // The child answers at once, but what it left behind still writes to the same pipe.
    auto child = Child::start(
        shell("sleep 60 & echo $! > '" + pid_file.string() + "'; echo parcial"), {}, 500ms);
    ASSERT_TRUE(child);
    auto run = capture(*child, {.after_exit = after});
    ASSERT_TRUE(run) << run.error();
    EXPECT_FALSE(run->status) << "a partial answer is not given as whole";
    EXPECT_TRUE(ends_soon(test::slurp(pid_file).substr(0, test::slurp(pid_file).size() - 1)));
  }
}

TEST(ChildCapture, NoDescriptorLeaksIntoAChildStartedMeanwhile) {
  // Children started from several threads at once, each while the others hold open pipes.
  std::vector<std::future<std::string>> listings;
  for (int i = 0; i < 8; ++i)
    listings.push_back(std::async(std::launch::async, [] {
      auto child = Child::start(shell("ls /proc/$$/fd"), {}, 60s);
      if (!child) return std::string("no start");
      auto run = capture(*child);
      return run ? run->out.bytes : run.error();
    }));
  for (auto& listing : listings) EXPECT_EQ(listing.get(), "0\n1\n2\n");
}

TEST(Child, ATextWithANulIsNeverStarted) {
  auto job = shell("true");
  job.args.push_back(std::string("a\0b", 3));
  auto child = Child::start(job, {}, 1s);
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().code, EINVAL);
}

}  // namespace
}  // namespace tevask::host
