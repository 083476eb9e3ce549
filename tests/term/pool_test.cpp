// The pool of terminals: limits, eviction, ending shells and their process trees.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "support/eventually.hpp"
#include "support/temp_dir.hpp"
#include "term/input.hpp"
#include "term/recorder.hpp"
#include "term/terminal.hpp"

// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

namespace tevask::term {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::describe;
using testing::Recorder;

using test::eventually;

// The first line a shell wrote to `path`, once it is complete.
std::string written_line(const fs::path& path) {
  // Stays empty if no complete line ever comes, which the callers' checks then catch.
  std::string line;
  eventually([&] {
    std::ifstream in(path);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    // The shell creates the file before it writes to it, so the file may be found empty; the
    // newline tells that the line is whole.
    if (!text.ends_with('\n')) return false;
    line = text.substr(0, text.find('\n'));
    return true;
  });
  return line;
}

// Drops what it is sent. Attaching it is enough to make a terminal count as in use.
OutputSink null_sink() {
  return std::make_shared<const std::function<void(const ChannelEvent&)>>(
      [](const ChannelEvent&) {});
}

// Each name has its own recorder, so the events of one terminal are not mixed with another's,
// unless the same name is opened twice. TearDown also runs after a failed assertion, so the shells
// are closed then too.
class Pool : public ::testing::Test {
 protected:
  void SetUp() override { pool->set_integration_folder(data.path() / "shell-integration"); }
  void TearDown() override { (void)pool->close_all(); }

  // An interactive sh: no integration, so the pool sees only its foreground group.
  std::shared_ptr<Terminal> open_sh(const std::string& id) {
    // Made at first use. References into a std::map stay valid while further terminals are added.
    auto& rec = recorders[id];
    auto shell =
        pool->open(id, work.path().string(), rec.listener(), std::nullopt, launch_for("/bin/sh"));
    EXPECT_TRUE(shell) << shell.error();
    EXPECT_EQ(*shell, "sh");
    return *pool->get(id);
  }

  // Looks at what is recorded so far without waiting, so the checks need open() to report an
  // eviction before it returns.
  bool evicted(const std::string& id) {
    for (const auto& e : recorders[id].events())
      if (std::holds_alternative<event::Evicted>(e)) return true;
    return false;
  }

  test::TempDir data, work;
  std::shared_ptr<Terminals> pool = std::make_shared<Terminals>();
  std::map<std::string, Recorder> recorders;
};

// Twelve terminals fit; the thirteenth makes room by ending the idle one opened first. With t0 to
// t2 busy that is t3, and the size stays at 12.
TEST_F(Pool, EvictsTheFirstOpenedIdleTerminal) {
  std::vector<std::shared_ptr<Terminal>> t;
  for (int i = 0; i < 12; ++i) t.push_back(open_sh("t" + std::to_string(i)));
  for (int i = 0; i < 12; ++i) EXPECT_FALSE(evicted("t" + std::to_string(i)));

  // The three oldest are busy in the three ways the pool knows: a view attached, lines
  // waiting, and, for a shell without markers, a job in the foreground.
  (void)t[0]->attach_view(null_sink());
  std::atomic<bool> cancel{false};
  // This sh prints no markers, so the line stays queued until the wait for the integration runs
  // out, and the test relies on that wait being longer than the steps up to the next open.
  ASSERT_TRUE(pool->get("t1").value()->run_lines("echo later", cancel));
  ASSERT_TRUE(t[2]->write("sleep 100\r"));
  // Until sleep has taken the foreground, the group there is the shell's own, equal to its pid,
  // and t2 would still look idle.
  ASSERT_TRUE(eventually([&] {
    auto group = t[2]->foreground_group();
    return group && *group != static_cast<pid_t>(*t[2]->pid);
  }));

  open_sh("t12");
  EXPECT_EQ(pool->size(), 12u);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(evicted("t" + std::to_string(i))) << i;
  EXPECT_TRUE(evicted("t3"));
  EXPECT_FALSE(pool->contains("t3"));
  // The pool drops the entry at once, but the exit may be reported later, so it is awaited.
  std::size_t at = 0;
  EXPECT_TRUE(recorders["t3"].next<event::Exited>(at)) << "the evicted shell is stopped";
}

// Twelve is a limit only while something idle can go. With all of them in use the pool grows to
// 24, and there a further open fails instead of ending one.
TEST_F(Pool, GrowsWhileAllAreBusyAndRefusesAtTheLimit) {
  std::vector<std::shared_ptr<Terminal>> t;
  std::vector<std::uint64_t> views;
  for (int i = 0; i < 24; ++i) {
    t.push_back(open_sh("t" + std::to_string(i)));
    // The view is attached before the next terminal opens; left idle, the first ones would be
    // evicted from the thirteenth on.
    views.push_back(t.back()->attach_view(null_sink()).attachment);
  }
  auto refused = pool->open("one-more", work.path().string(), Recorder().listener(), std::nullopt,
                            launch_for("/bin/sh"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Hay demasiadas terminales abiertas (24) y todas están en uso. Cierra alguna para "
            "abrir otra.");
  EXPECT_EQ(pool->size(), 24u);
  for (int i = 0; i < 24; ++i) EXPECT_FALSE(evicted("t" + std::to_string(i)));

  // Without its only view t7 is the single idle terminal, so it goes although t0 to t6 were opened
  // earlier.
  t[7]->detach_view(views[7]);
  open_sh("one-more");
  EXPECT_TRUE(evicted("t7"));
  EXPECT_EQ(pool->size(), 24u);
}

// The folder and the shell fail with different messages, and neither failure leaves an entry in
// the pool. The second message ends in a reason that is not compared, so only its beginning is
// checked.
TEST_F(Pool, OpenRefusesAMissingFolder) {
  auto r = pool->open("x", (work.path() / "nope").string(), Recorder().listener(), std::nullopt,
                      launch_for("/bin/sh"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "La carpeta «" + (work.path() / "nope").string() + "» no existe.");
  auto bad = pool->open("x", work.path().string(), Recorder().listener(), std::nullopt,
                        launch_for("/nonexistent/shell"));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("No se pudo abrir la shell (/nonexistent/shell): "))
      << bad.error();
  EXPECT_FALSE(pool->contains("x"));
}

TEST_F(Pool, CloseStopsTheWholeTreeAndTheTerminal) {
  auto t = open_sh("t");
  auto pid_file = work.path() / "grandchild";
  // The subshell puts sleep in the background, writes its pid and ends, so sleep is no child of
  // the shell when the terminal closes: stopping the shell's direct children would miss it.
  ASSERT_TRUE(t->write("(sleep 1000 & echo $! > " + pid_file.string() + ")\r"));
  int pid = std::atoi(written_line(pid_file).c_str());
  ASSERT_GT(pid, 0);
  // Opened while sleep still runs. The descriptor stays tied to this process even if its number is
  // used again, and becomes readable when it ends, which poll waits for up to five seconds.
  int fd = ::pidfd_open(pid, 0);
  ASSERT_GE(fd, 0);

  pool->close("t");
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 5000), 1) << "the background grandchild was stopped";
  ::close(fd);

  std::size_t at = 0;
  EXPECT_TRUE(recorders["t"].next<event::Exited>(at));
  // The test still holds the terminal, so the object outlives its entry: the write is refused by
  // the terminal, the lookup by the pool.
  auto w = t->write("x");
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error(), "La terminal ya está cerrada.");
  auto g = pool->get("t");
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error(), "Esa terminal ya no está abierta.");
  EXPECT_EQ(pool->screen("t"), std::nullopt);
}

// The second open takes over the name. When the first shell ends the pool has to compare terminals
// and not names, or it would remove the entry of the second.
TEST_F(Pool, AnExitingShellRemovesOnlyItsOwnEntry) {
  auto first = open_sh("same");
  auto second = open_sh("same");
  first->kill();
  std::size_t at = 0;
  ASSERT_TRUE(recorders["same"].next<event::Exited>(at));
  auto now = pool->get("same");
  ASSERT_TRUE(now);
  EXPECT_EQ(now->get(), second.get());

  ASSERT_TRUE(second->write("exit 5\r"));
  // Goes on from the same position, so it finds the second exit and not the first one again.
  auto exited = recorders["same"].next<event::Exited>(at);
  ASSERT_TRUE(exited);
  EXPECT_EQ(exited->exit_code, 5u);
  // The entry may go a little after the event, so its removal is awaited.
  EXPECT_TRUE(eventually([&] { return !pool->contains("same"); }));
}

TEST_F(Pool, TheCdFileGoesWithTheTerminal) {
  auto t = open_sh("t");
  ASSERT_TRUE(t->cd_file);
  // A copy, because the terminal that holds the path is let go below.
  auto file = *t->cd_file;
  EXPECT_EQ(file.parent_path(), data.path() / "shell-integration");
  // The shell knows where it is, whatever its kind.
  auto seen = work.path() / "seen";
  ASSERT_TRUE(t->write("echo \"$TEVASK_CD_FILE\" > " + seen.string() + "\r"));
  EXPECT_EQ(written_line(seen), file.string());

  // Written so that there is a file to delete; otherwise its absence at the end would prove
  // nothing.
  std::ofstream(file) << "/somewhere";
  pool->close("t");
  // The test's own pointer would keep the terminal, and with it the file, alive.
  t.reset();
  // Deleted by the last holder of the terminal, its reader or its waiter.
  EXPECT_TRUE(eventually([&] { return !fs::exists(file); }));
}

TEST_F(Pool, WithoutASafeFolderShellsStartPlain) {
  auto shared = work.path() / "shared";
  fs::create_directory(shared);
  ::chmod(shared.c_str(), 0777);
  // Its parent can be written by others, so this candidate is refused.
  pool->set_integration_folder(shared / "shell-integration");
  ShellLaunch bash = launch_for("/bin/bash");
  // A home without a .bashrc, so the settings of whoever runs the tests play no part.
  bash.env = {{"HOME", work.path().string()}};
  // The other candidate, the runtime folder, comes from our own environment.
  std::optional<std::string> saved;
  if (const char* r = std::getenv("XDG_RUNTIME_DIR")) saved = r;
  ::unsetenv("XDG_RUNTIME_DIR");
  Recorder rec;
  auto shell = pool->open("b", work.path().string(), rec.listener(), std::nullopt, bash);
  // Put back right after the open, before an assertion can leave the test.
  if (saved) ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
  ASSERT_TRUE(shell);
  auto t = *pool->get("b");
  EXPECT_FALSE(t->cd_file);
  auto seen = work.path() / "seen";
  // The form with a dash gives "unset" only when the variable does not exist; one that is set but
  // empty would show as [].
  ASSERT_TRUE(t->write("echo \"[${TEVASK_CD_FILE-unset}]\" > " + seen.string() + "\r"));
  EXPECT_EQ(written_line(seen), "[unset]");
  EXPECT_FALSE(fs::exists(shared / "shell-integration"));
  EXPECT_FALSE(t->status().integrated);
  EXPECT_TRUE(rec.events().empty()) << describe(rec.events());
}

// The view and the listener get every byte a shell printed before they hear of its end, and
// the view's last message is the exit with the shell's code.
TEST_F(Pool, TheLastOutputComesBeforeTheExit) {
  // The view and the test may use this from different threads, hence the mutex. data_at_exit is a
  // copy taken when the exit arrives, so output delivered after it would be missing there and fail
  // the test.
  struct Seen {
    std::mutex mutex;
    std::string data;
    std::optional<std::string> data_at_exit;
    std::optional<std::uint32_t> code;
  };
  auto seen = std::make_shared<Seen>();
  // A slow view: the shell has ended while the reader still delivers what it printed.
  auto slow_view = std::make_shared<const std::function<void(const ChannelEvent&)>>(
      [seen](const ChannelEvent& e) {
        if (const auto* d = std::get_if<ChannelData>(&e)) {
          // Sleeps before taking the lock, so the lock is held only for the append.
          std::this_thread::sleep_for(20ms);
          std::lock_guard lock(seen->mutex);
          seen->data += d->data;
        } else {
          std::lock_guard lock(seen->mutex);
          seen->data_at_exit = seen->data;
          seen->code = std::get<ChannelExit>(e).code;
        }
      });
  auto& rec = recorders["t"];
  // Waits for a line so the view is attached first; the command start makes what follows
  // command output for the listener.
  std::string script =
      "read go; printf '\\033]133;C;tevask=%s\\007' \"$TEVASK_MARK\"; seq 1 3000 | cat; "
      "echo the-end; exit 3";
  ASSERT_TRUE(pool->open("t", work.path().string(), rec.listener(), std::nullopt,
                         {"/bin/sh", {"-c", script}, ShellKind::Posix, {}}));
  auto t = *pool->get("t");
  (void)t->attach_view(slow_view);
  ASSERT_TRUE(t->write("go\r"));

  std::size_t at = 0;
  // This waits for the listener's exit only. The view is checked right after without waiting, so
  // it must have heard first.
  ASSERT_TRUE(rec.next<event::Exited>(at));
  {
    std::lock_guard lock(seen->mutex);
    ASSERT_TRUE(seen->data_at_exit) << "the view heard of the exit";
    // The view gets the terminal's own text, where each newline has become CR LF; the captured
    // output below has plain newlines.
    EXPECT_TRUE(seen->data_at_exit->contains("3000\r\nthe-end\r\n")) << seen->data_at_exit->substr(
        seen->data_at_exit->size() - std::min<std::size_t>(seen->data_at_exit->size(), 40));
    EXPECT_EQ(seen->code, 3u);
  }
  auto events = rec.events();
  ASSERT_TRUE(std::holds_alternative<event::Exited>(events.back())) << describe(events);
  std::string output;
  for (const auto& e : events)
    if (const auto* o = std::get_if<event::Output>(&e)) {
      output += o->text;
      // The engine sends less of output the attached view already got.
      EXPECT_TRUE(o->viewed);
    }
  EXPECT_TRUE(output.ends_with("2999\n3000\nthe-end\n"))
      << output.substr(output.size() - std::min<std::size_t>(output.size(), 40));
}

// Zero by zero becomes 10 columns by 2 rows. The size is read back with stty, as a program in the
// terminal sees it, and stty prints the rows first: "2 10".
TEST_F(Pool, ResizeHasAFloor) {
  auto t = open_sh("t");
  ASSERT_TRUE(t->resize(0, 0));
  auto out = work.path() / "size";
  ASSERT_TRUE(t->write("stty size > " + out.string() + "\r"));
  EXPECT_EQ(written_line(out), "2 10");
  pool->close("t");
  auto gone = t->resize(80, 24);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "Esa terminal ya no está abierta.");
}

}  // namespace
}  // namespace tevask::term
