// The input queue, the silent change of folder and the integration fallback, driven by small
// scripted shells that print markers with the token they were given.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

#include "support/eventually.hpp"
#include "support/temp_dir.hpp"
#include "term/input.hpp"
#include "term/recorder.hpp"
#include "term/terminal.hpp"

namespace tevask::term {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::describe;
using testing::Recorder;

// A marker printer for scripted shells; `read` waits for the next typed line.
constexpr std::string_view kMarkers =
    "m=\";tevask=$TEVASK_MARK\"; p() { printf '\\033]%s%s\\007' \"$1\" \"$m\"; }; ";

ShellLaunch scripted(std::string_view script) {
  return {"/bin/sh", {"-c", std::string(kMarkers) + std::string(script)}, ShellKind::Posix, {}};
}

using test::eventually;

class Input : public ::testing::Test {
 protected:
  void SetUp() override { pool->set_integration_folder(data.path() / "shell-integration"); }
  void TearDown() override { (void)pool->close_all(); }

  std::shared_ptr<Terminal> open(const ShellLaunch& launch) {
    auto shell = pool->open(id, work.path().string(), rec.listener(), std::nullopt, launch);
    EXPECT_TRUE(shell) << shell.error();
    return *pool->get(id);
  }

  Result<bool> type(std::string_view text) {
    std::atomic<bool> cancel{false};
    return pool->get(id).value()->run_lines(text, cancel);
  }

  test::TempDir data, work;
  std::shared_ptr<Terminals> pool = std::make_shared<Terminals>();
  Recorder rec;
  std::string id = "t";
};

TEST_F(Input, OneLinePerPromptAndOnlyAKnownFailureDropsTheRest) {
  open(
      scripted("p '133;A'; p '133;B'; read a; p '133;C'; p '133;D'; echo; "  // exit code unknown
               "p '133;B'; read b; p '133;C'; p '133;D;2'; echo; p '133;B'; exec sleep 100"));
  ASSERT_TRUE(type("one\ntwo\nthree"));
  std::size_t at = 0;
  auto unknown = rec.next<event::CommandFinished>(at);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(*unknown, (event::CommandFinished{std::nullopt, true})) << "the queue is kept";
  auto dropped = rec.next<event::InputDropped>(at);
  ASSERT_TRUE(dropped) << describe(rec.events());
  EXPECT_EQ(dropped->lines, (std::vector<std::string>{"three"}));
  auto failed = rec.next<event::CommandFinished>(at);
  ASSERT_TRUE(failed);
  EXPECT_EQ(*failed, (event::CommandFinished{2, false}));
  EXPECT_TRUE(pool->get(id).value()->status().queued == 0);
}

TEST_F(Input, WhatIsNotTyped) {
  auto t = open(scripted("exec sleep 100"));
  std::atomic<bool> cancelled{true};
  auto r = pool->get(id).value()->run_lines("echo a", cancelled);
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_EQ(type(" \r\n\t\n"), Result<bool>(true));
  auto refused = type("echo ok\necho \x1b]0;title\a");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "El texto tiene caracteres de control o de cambio de dirección: no se escribe en la "
            "terminal.");
  EXPECT_TRUE(t->status().queued == 0) << "nothing of a refused text is queued";
  auto missing = pool->get("nadie");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Esa terminal ya no está abierta.");
}

TEST_F(Input, SilentFolderChangeThroughTheCdFile) {
  auto t = open(scripted("p '633;P;SilentCd=1'; p '133;A'; p '133;B'; exec sleep 100"));
  std::size_t at = 0;
  ASSERT_TRUE(rec.next<event::Ready>(at));
  ASSERT_TRUE(t->cd_file);
  auto target = work.path() / "otra";
  auto first = pool->get(id).value()->change_folder(target.string(), "cd otra");
  ASSERT_TRUE(first) << first.error();
  std::ifstream in(*t->cd_file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), target.string());
  // Until the shell shows its prompt again there is no second change.
  auto second = pool->get(id).value()->change_folder(target.string(), "cd otra");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Espera a que la terminal esté lista para cambiar de carpeta.");
}

TEST_F(Input, FolderChangeBeforeTheShellStarted) {
  open(scripted("exec sleep 100"));
  auto r = pool->get(id).value()->change_folder("/tmp", "cd /tmp");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Espera a que se inicie la terminal para cambiar de carpeta.");
}

TEST_F(Input, FolderChangeIsTypedWhenTheShellOffersNoSilentOne) {
  auto t = open(scripted("p '133;A'; p '133;B'; read line; echo \"got:$line\"; exec sleep 100"));
  std::size_t at = 0;
  ASSERT_TRUE(rec.next<event::Ready>(at));
  ASSERT_TRUE(pool->get(id).value()->change_folder("/tmp", "cd '/tmp'"));
  EXPECT_TRUE(eventually([&] { return pool->screen(id)->contains("got:cd '/tmp'"); }));
}

TEST_F(Input, WithoutMarkersInTimeLinesAreTypedBlindly) {
  pool->set_integration_wait(std::chrono::milliseconds(300));
  auto t = open(scripted("while read line; do echo \"got:$line\"; done"));
  ASSERT_TRUE(type("echo a\necho b"));
  std::size_t at = 0;
  auto sent = rec.next<event::InputSent>(at);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->lines, (std::vector<std::string>{"echo a", "echo b"}));
  EXPECT_TRUE(t->status().fallback);
  // From now on lines go out at once.
  ASSERT_TRUE(type("echo c"));
  sent = rec.next<event::InputSent>(at);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->lines, (std::vector<std::string>{"echo c"}));
  EXPECT_TRUE(eventually([&] { return pool->screen(id)->contains("got:echo c"); }));
  auto screen = *pool->screen(id);
  EXPECT_TRUE(screen.contains("got:echo a") && screen.contains("got:echo b")) << screen;
}

TEST_F(Input, FallbackWithNothingQueuedSendsNothing) {
  pool->set_integration_wait(std::chrono::milliseconds(200));
  auto t = open(scripted("exec sleep 100"));
  ASSERT_TRUE(eventually([&] { return t->status().fallback; }));
  EXPECT_TRUE(rec.events().empty()) << describe(rec.events());
}

TEST_F(Input, AShellThatReportsInTimeNeverFallsBack) {
  pool->set_integration_wait(std::chrono::milliseconds(300));
  auto t = open(scripted("p '133;A'; exec sleep 100"));
  std::size_t at = 0;
  ASSERT_TRUE(rec.next<event::Ready>(at));
  // Past the wait, with room for a wrong fallback: a busy machine can only make it miss one.
  std::this_thread::sleep_for(700ms);
  EXPECT_FALSE(t->status().fallback);
}

// Ctrl+C only where a command may be running; lines queued for the prompt are dropped either
// way, so none is typed after a cancel. Where it is written, a command finished follows, also
// when the Ctrl+C kept a typed line from running: otherwise a cancel would wait for ever.
TEST_F(Input, InterruptWritesCtrlCOnlyWhereACommandMayRun) {
  // Prints a prompt again on Ctrl+C, as a shell at its prompt does, and runs nothing typed.
  const std::string prompt_again =
      "trap \"p '133;A'; p '133;B'\" INT; p '133;A'; p '133;B'; while :; do sleep 1; done";
  enum class Ready { Nothing, Fallback, Integrated, AtPrompt, Running };
  struct Case {
    const char* name;
    std::string script;
    std::chrono::milliseconds wait;  // before falling back
    Ready ready;                     // the state the case starts from
    const char* typed;               // typed first, when not empty
    bool written;
    bool finished;  // a command finished follows the interrupt
  };
  const Case cases[] = {
      {"integration not started yet", "exec sleep 100", 15s, Ready::Nothing, "echo a\necho b",
       false, false},
      {"fallback: no markers in time", "exec sleep 100", 200ms, Ready::Fallback, "", true, false},
      {"at its prompt", "p '133;A'; p '133;B'; exec sleep 100", 15s, Ready::AtPrompt, "", false,
       false},
      {"integrated, its prompt not shown yet", "p '133;A'; exec sleep 100", 15s, Ready::Integrated,
       "echo a\necho b", false, false},
      {"a line typed, its command not started", prompt_again, 15s, Ready::AtPrompt,
       "echo a\necho b", true, true},
      {"a command reported running", "p '133;A'; p '133;B'; p '133;C'; exec sleep 100", 15s,
       Ready::Running, "echo a\necho b", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pool->set_integration_wait(c.wait);
    std::size_t at = rec.events().size();
    auto t = open(scripted(c.script));
    switch (c.ready) {
      case Ready::Nothing:
        break;
      case Ready::Fallback:
        ASSERT_TRUE(eventually([&] { return t->status().fallback; }));
        break;
      case Ready::Integrated:
        ASSERT_TRUE(rec.next<event::Ready>(at));
        break;
      case Ready::AtPrompt:
        ASSERT_TRUE(eventually([&] { return t->status().at_prompt; }));
        break;
      case Ready::Running:
        ASSERT_TRUE(rec.next<event::CommandStarted>(at));
        break;
    }
    if (*c.typed != '\0') {
      ASSERT_TRUE(type(c.typed));
    }
    auto written = t->interrupt();
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, c.written);
    EXPECT_EQ(t->status().queued, 0u);
    if (c.finished) {
      auto finished = rec.next<event::CommandFinished>(at);
      ASSERT_TRUE(finished) << describe(rec.events());
      EXPECT_EQ(*finished, (event::CommandFinished{std::nullopt, false}));
      EXPECT_TRUE(eventually([&] { return t->status().at_prompt; }));
    }
    pool->close(id);
  }
}

}  // namespace
}  // namespace tevask::term
