// Sessions with real shells in the test process and an engine that records what reaches it.
#include <gtest/gtest.h>

#include <fstream>

#include "app/setup.hpp"
#include "sessions/listener.hpp"
#include "sessions/open.hpp"
#include "sessions/saved.hpp"
#include "sessions/state.hpp"
#include "support/files.hpp"
#include "term/input.hpp"

namespace tevask::sessions {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using activities::Activity;
using activities::ActivityStatus;
using activities::EngineEvent;
using testing::eventually;
using testing::LocalState;

using test::slurp;

// Keeps the sessions right, writes each output chunk of a busy session to its run's log as the
// engine does, and records the commands it is asked to launch.
class RecordingEngine final : public engine::Engine {
 public:
  // The defaulted comparison lets a test check the whole list of launches, order included, with
  // one expectation.
  struct Launch {
    std::string folder;
    std::string command;
    Target target;
    bool operator==(const Launch&) const = default;
  };

  // Output is logged before the event is handled, so the busy activity is looked up while the
  // session is still as it was when the chunk came.
  void on_terminal_event(const std::shared_ptr<AppState>& state, const std::string& id,
                         term::TerminalEvent event) override {
    if (const auto* out = std::get_if<term::event::Output>(&event)) {
      if (auto busy = state->sessions->session_busy_activity(id)) {
        // The log belongs to the activity's latest run and is named by its start time; an activity
        // without runs gives 0.
        auto started = state->activities->with_activity(
            *busy, [](Activity& a) { return a.runs.empty() ? 0 : a.runs.back().started_at; });
        // A chunk taken while the command ran may reach the log after the terminal closed.
        if (late) std::this_thread::sleep_for(100ms);
        if (started) {
          (void)state->outputs.append_output_log(*busy, *started, out->text);
          // The same text is kept in memory, so a test can compare the log files with what was
          // handed over. The lock is taken after the append, so it isn't held during file work.
          std::lock_guard lock(mutex);
          logged += out->text;
        }
      }
    }
    handle_session_event(state, id, event);
  }

  Result<void> launch_command(const std::shared_ptr<AppState>&, const std::string& folder,
                              const std::string& command, const Target& target) override {
    std::lock_guard lock(mutex);
    // Recorded before the failure is returned, so a test can see that a refused launch was tried.
    launches.push_back({folder, command, target});
    if (fail_launches) return fail("Esa terminal ya no está abierta.");
    return {};
  }

  // The flags are atomic and the records sit behind the mutex because terminal events can arrive
  // on other threads while the test sets or reads them.
  std::atomic<bool> late{false};
  std::atomic<bool> fail_launches{false};
  std::mutex mutex;
  std::string logged;
  std::vector<Launch> launches;
};

// The order of the members matters: state refers into local and work is built from its path. All
// are initialised before the constructor body, which creates the folders and installs the
// recording engine.
struct Fixture {
  Fixture() {
    fs::create_directories(work / "sub");
    state->engine = engine;
  }
  Session open(const std::string& folder, const std::string& cwd) {
    auto s = open_session_terminal(state, folder, cwd, std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt);
    EXPECT_TRUE(s) << s.error();
    // Waits for the shell's first prompt. The session returned is the one from opening, so its
    // tracked field can be older than the state waited for.
    EXPECT_TRUE(eventually([&] { return state->sessions->get_session(s->id)->tracked; }));
    return *s;
  }
  // The default start time, 123, turns up in the names of the run's log files, which the exit test
  // reads.
  std::string running_activity(const std::string& folder, const std::string& command,
                               std::uint64_t started = 123) {
    return testing::running_activity(*state->activities, folder, command, started);
  }

  LocalState local;
  std::shared_ptr<AppState>& state = local.state;
  std::shared_ptr<RecordingEngine> engine = std::make_shared<RecordingEngine>();
  fs::path work = local.dir.path() / "work";
};

TEST(OrderlyExit, ARunningCommandIsInterruptedAndItsWholeLogKept) {
  Fixture f;
  auto& state = *f.state;
  fs::create_directories(f.local.data_dir() / "outputs");
  state.outputs.set_folder(f.local.data_dir() / "outputs");
  load_saved_sessions(state, f.local.data_dir());
  auto s = f.open(f.work.string(), f.work.string());
  auto id = f.running_activity(f.work.string(), "bucle");
  // The link is made in both directions: the session names the activity, so its output is logged,
  // and the activity names the session.
  state.sessions->set_session_busy(s.id, id);
  (void)f.state->activities->with_activity(id, [&](Activity& a) { a.session = s.id; });
  std::atomic<bool> cancel{false};
  // The loop goes straight to the terminal, as the engine here launches nothing. Its 200000 lines
  // keep it running until the exit interrupts it.
  ASSERT_TRUE(state.terminals->get(s.id).value()->run_lines(
      "for i in $(seq 1 200000); do echo tick$i; done", cancel));
  // Exits only once a good part of the output has been logged, so the run really is cut off in the
  // middle.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(f.engine->mutex);
    return f.engine->logged.find("tick2000\n") != std::string::npos;
  }));
  (void)f.local.sink->take();

  // From here each chunk waits 100 ms before it is logged, so writes are still pending while
  // exit_app closes the terminals.
  f.engine->late = true;
  exit_app(state);

  // What the page saw first: the run marked interrupted while still running.
  bool interrupted_while_running = false;
  // A snapshot with both flags set proves the order: the mark is published before the run ends.
  // The final state alone could not show that.
  for (const auto& e : f.local.sink->take())
    if (const auto* snap = std::get_if<EngineEvent::Snapshot>(&e.value);
        snap && snap->activity.id == id && !snap->activity.runs.empty()) {
      const auto& run = snap->activity.runs.back();
      if (run.interrupted && run.running) interrupted_while_running = true;
    }
  EXPECT_TRUE(interrupted_while_running);
  auto a = state.activities->get_activity(id);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, ActivityStatus::Cancelled);
  EXPECT_EQ(a->message, "Se interrumpió al cerrar Tevask.");
  EXPECT_TRUE(a->runs.back().interrupted);
  EXPECT_FALSE(a->runs.back().running);
  EXPECT_TRUE(state.terminals->size() == 0);

  // Every chunk handed to a log before the end is in its files, nothing left in a buffer.
  std::string logs;
  // A long log can continue in a second file, so both are joined in order before they are compared
  // with the recorded text.
  for (const auto& name : {id + "-123.log", id + "-123_1.log"})
    if (fs::exists(f.local.data_dir() / "outputs" / name))
      logs += slurp(f.local.data_dir() / "outputs" / name);
  std::lock_guard lock(f.engine->mutex);
  EXPECT_EQ(logs.size(), f.engine->logged.size());
  EXPECT_EQ(logs, f.engine->logged);

  auto saved = parse_saved_sessions(slurp(f.local.data_dir() / "sessions.json"));
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->size(), 1u);
  EXPECT_NE(saved->front().screen.find("tick"), std::string::npos) << "saved with its screen";
}

TEST(SessionForTarget, PicksTheMostRecentIdleTerminalOrOpensOneWhereWorkWentOn) {
  Fixture f;
  auto& sessions = *f.state->sessions;
  const auto folder = f.work.string();
  auto a = f.open(folder, folder);
  auto b = f.open(folder, folder);
  // Makes the first terminal the most recent one, although the second was opened later.
  sessions.touch_session(a.id);
  EXPECT_EQ(session_for_target(f.state, folder + "/", Target::automatic())->id, a.id);

  // All busy: a new terminal where the most recently used one is.
  (void)sessions.update_session(b.id, [&](Session& s) { s.cwd = (f.work / "sub").string(); });
  // The ids are made up: for choosing a terminal, it only matters that the session has a busy
  // activity.
  sessions.set_session_busy(a.id, "x");
  sessions.set_session_busy(b.id, "y");
  auto c = session_for_target(f.state, folder, Target::automatic());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->cwd, (f.work / "sub").string());
  EXPECT_EQ(c->number, 3u);
  // …and in the folder's own directory when that folder is gone.
  sessions.set_session_busy(c->id, "z");
  // All three terminals are busy now, so the next call must open another, and the folder it would
  // start in no longer exists.
  fs::remove(f.work / "sub");
  EXPECT_EQ(session_for_target(f.state, folder, Target::automatic())->cwd, folder);

  // A terminal asked for by id is never swapped for another: if it is busy, the call fails.
  EXPECT_EQ(session_for_target(f.state, folder, Target::session(a.id)),
            fail("Esa terminal está ocupada."));
  auto other = f.local.dir.path() / "other";
  fs::create_directories(other / "deep");
  sessions.set_session_busy(a.id, std::nullopt);
  // The terminal is idle again, but it belongs to another folder, so for this one it counts as not
  // open.
  EXPECT_EQ(session_for_target(f.state, other.string(), Target::session(a.id)),
            fail("Esa terminal ya no está abierta."));
  EXPECT_EQ(session_for_target(f.state, folder, Target::session(a.id))->id, a.id);

  // No terminal of the folder: the working folder its evicted terminal had, once.
  sessions.remember_last_cwd(other.string(), (other / "deep").string());
  auto d = session_for_target(f.state, other.string(), Target::automatic());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->cwd, (other / "deep").string());
  // Ends the terminal so that the folder has none again. The remembered folder was used up when d
  // opened, so the next terminal starts in the folder itself.
  finish_runs_on_close(*f.state, d->id);
  f.state->terminals->close(d->id);
  EXPECT_EQ(session_for_target(f.state, other.string(), Target::automatic())->cwd, other.string());
  EXPECT_EQ(session_for_target(f.state, "ws-nada", Target::fresh()),
            fail("Esa sesión ya no existe."));
}

TEST(SessionEvents, AnEvictedTerminalIsKeptAndAWorkspaceNeverLeftEmpty) {
  Fixture f;
  auto& state = *f.state;
  (void)state.settings->update([&](settings::Settings& s) {
    // A workspace is known by an id instead of a path, so it needs a directory of its own in the
    // settings.
    s.folders = {"ws-1"};
    s.folder_meta["ws-1"].dir = f.work.string();
  });
  auto a = f.open("ws-1", (f.work / "sub").string());
  // Both folders are marked as restored. The eviction must free only ws-1, so that its saved
  // terminal can be restored again, and leave the other mark alone.
  ASSERT_TRUE(state.restores.claim("ws-1"));
  ASSERT_TRUE(state.restores.claim("/otra"));
  // The event is delivered by hand, so the shell itself is still running; it is closed further
  // down to produce the exit that follows an eviction.
  handle_session_event(f.state, a.id, term::event::Evicted{});
  auto saved = state.sessions->saved_sessions();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].id, a.id);
  EXPECT_EQ(saved[0].cwd, (f.work / "sub").string());
  EXPECT_NE(saved[0].screen.find("133;A"), std::string::npos);
  EXPECT_EQ(state.restores.restored(), std::vector<std::string>{"/otra"});
  EXPECT_EQ(state.restores.evicted(), std::vector<std::string>{a.id});
  // Taking the folder also removes it, so this check leaves nothing remembered for the later
  // steps.
  EXPECT_EQ(state.sessions->take_last_cwd("ws-1"), (f.work / "sub").string());

  // The evicted terminal's exit leaves the workspace to its saved session…
  state.terminals->close(a.id);
  ASSERT_TRUE(eventually([&] { return !state.sessions->get_session(a.id); }));
  // Room for a wrong replacement to show up: a busy machine can only make it miss one.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(state.sessions->folder_sessions("ws-1").empty());
  // The exit uses up the eviction mark, so the id doesn't stay in the list.
  EXPECT_TRUE(state.restores.evicted().empty());

  // …but a shell that ends by itself is replaced, in its last working folder.
  auto b = f.open("ws-1", (f.work / "sub").string());
  std::atomic<bool> cancel{false};
  ASSERT_TRUE(state.terminals->get(b.id).value()->run_lines("exit", cancel));
  // The replacement must have a new id, and waiting for its shell to be filled in makes sure that
  // it has really started.
  ASSERT_TRUE(eventually([&] {
    auto live = state.sessions->folder_sessions("ws-1");
    return live.size() == 1 && live[0].id != b.id && !live[0].shell.empty();
  }));
  EXPECT_EQ(state.sessions->folder_sessions("ws-1")[0].cwd, (f.work / "sub").string());
}

TEST(Restore, InterruptedAutostartCommandsAreLaunchedOnceEach) {
  Fixture f;
  auto& state = *f.state;
  const auto folder = f.work.string();
  (void)state.settings->update([&](settings::Settings& s) {
    // One entry has a trailing slash and must still match the folder.
    s.autostart = {{folder + "/", "npm start"}, {folder, "serve"}};
  });
  std::vector<SavedSession> saved;
  // Seven are saved and a restore reopens six, so the oldest, named dormant, stays saved.
  for (std::uint32_t i = 1; i <= 7; ++i)
    saved.push_back(testing::saved(i == 1 ? "dormant" : "s" + std::to_string(i), folder, i, i));
  state.sessions->replace_saved(saved);

  // Builds a run that has ended as cancelled. Its parameters vary what a restore looks at: the
  // command, the interrupted mark and the terminal it ran in.
  auto activity = [&](const std::string& command, bool interrupted,
                      std::optional<std::string> session) {
    auto id = f.running_activity(folder, command);
    (void)state.activities->with_activity(id, [&](Activity& a) {
      a.status = ActivityStatus::Cancelled;
      a.runs.back().running = false;
      a.runs.back().interrupted = interrupted;
      a.session = session;
    });
    return id;
  };
  // Two interrupted runs share one command. Only the newer is launched again and loses its mark;
  // the older keeps it.
  auto older = activity("npm start", true, "gone");
  auto newer = activity("npm start", true, std::nullopt);
  (void)activity("serve", false, std::nullopt);
  (void)activity("other", true, std::nullopt);
  auto in_s7 = activity("serve", true, "s7");
  (void)activity("serve", true, "dormant");  // its terminal stays dormant: skipped

  ASSERT_TRUE(restore_folder_sessions(f.state, folder));
  EXPECT_EQ(state.sessions->saved_sessions().size(), 1u);
  std::lock_guard lock(f.engine->mutex);
  // The serve run ran in s7, which is reopened, so it goes back there. The newer npm start run
  // names no terminal and gets an automatic target. The finished serve run and the command without
  // an autostart entry are not launched.
  EXPECT_EQ(f.engine->launches,
            (std::vector<RecordingEngine::Launch>{{folder, "serve", Target::session("s7")},
                                                  {folder, "npm start", Target::automatic()}}));
  EXPECT_FALSE(state.activities->get_activity(in_s7)->runs.back().interrupted);
  EXPECT_FALSE(state.activities->get_activity(newer)->runs.back().interrupted);
  EXPECT_TRUE(state.activities->get_activity(older)->runs.back().interrupted);
}

TEST(Restore, AnAutostartCommandWhoseRelaunchFailsKeepsItsMark) {
  Fixture f;
  auto& state = *f.state;
  const auto folder = f.work.string();
  (void)state.settings->update([&](settings::Settings& s) { s.autostart = {{folder, "serve"}}; });
  auto id = f.running_activity(folder, "serve");
  (void)state.activities->with_activity(id, [](Activity& a) {
    a.status = ActivityStatus::Cancelled;
    a.runs.back().running = false;
    a.runs.back().interrupted = true;
  });
  // Makes launch_command record the request and then fail.
  f.engine->fail_launches = true;
  // The restore itself still succeeds; a failed relaunch is not its error.
  ASSERT_TRUE(restore_folder_sessions(f.state, folder));
  std::lock_guard lock(f.engine->mutex);
  // The failed launch was tried once and not repeated within the same restore.
  EXPECT_EQ(f.engine->launches.size(), 1u);
  EXPECT_TRUE(state.activities->get_activity(id)->runs.back().interrupted)
      << "the next restore tries again";
}

TEST(Restore, NothingIsLaunchedWhenTheSavedSessionsWereDiscarded) {
  Fixture f;
  auto& state = *f.state;
  const auto folder = f.work.string();
  (void)state.settings->update([&](settings::Settings& s) { s.autostart = {{folder, "serve"}}; });
  auto id = f.running_activity(folder, "serve");
  (void)state.activities->with_activity(id, [](Activity& a) {
    a.runs.back().running = false;
    a.runs.back().interrupted = true;
  });
  // Without this call the run would qualify for a relaunch: it is marked interrupted and its
  // command has an autostart entry.
  state.sessions_file.set_discarded();
  ASSERT_TRUE(restore_folder_sessions(f.state, folder));
  EXPECT_TRUE(f.engine->launches.empty());
  // The mark is kept as well, since no launch took place to use it up.
  EXPECT_TRUE(state.activities->get_activity(id)->runs.back().interrupted);
}

}  // namespace
}  // namespace tevask::sessions
