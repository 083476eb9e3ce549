// The engine behind session terminals, in the test process with real shells: commands typed or
// handed over become runs of activities, with their output, logs, exit codes and endings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "actions/scripts.hpp"
#include "engine/engine_fixture.hpp"
#include "engine/runs/terminal_runs.hpp"
#include "engine/runs/typing.hpp"
#include "platform/shells.hpp"
#include "sessions/open.hpp"
#include "sessions/state.hpp"
#include "support/files.hpp"

namespace tevask::engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using activities::Action;
using activities::Activity;
using activities::ActivityStatus;
using sessions::testing::eventually;

// The arguments of one start_agent_step call, kept so a test can check which activity, model and
// delay the engine asked for.
struct Step {
  std::string id;
  std::string model;
  std::chrono::milliseconds delay;
};

// What the engine records outlives the terminals, whose threads may still call it while the
// state is torn down: a base listed first is destroyed last.
struct Recorded {
  // Guards both lists: the engine appends from its own threads while a test reads them, so every
  // read in a test takes this lock too.
  std::mutex mutex;
  std::vector<Step> steps;
  std::vector<std::string> catalog;
};

// Records the work the engine would start on its own instead of starting it.
class Watching final : public engine::Engine {
 public:
  explicit Watching(Recorded& r) : r_(r) {}
  // Nothing is launched, so no model is called and an activity waiting for its next step stays
  // still long enough to be inspected.
  void start_agent_step(const std::shared_ptr<AppState>&, const std::string& id, ai::Provider,
                        const std::string& model, std::chrono::milliseconds delay) override {
    std::lock_guard lock(r_.mutex);
    r_.steps.push_back({id, model, delay});
  }
  void start_catalog_action(const std::shared_ptr<AppState>&, const std::string& id,
                            const Action&) override {
    std::lock_guard lock(r_.mutex);
    r_.catalog.push_back(id);
  }

 private:
  Recorded& r_;
};

// A test opens a terminal, then either types a line into it or passes an activity to
// run_activity_command, and follows the outcome by polling the store through wait or finished.
struct Fixture : Recorded, test::EngineLocal {
  explicit Fixture(std::optional<std::string> shell = std::nullopt)
      : EngineLocal(std::move(shell)) {
    fs::create_directories(work / "sub");
    // Installed before any terminal opens, so both kinds of work the engine hands off land in the
    // lists from the first command on.
    use_engine(std::make_shared<Watching>(*this));
  }

  // `cwd` is where the shell starts and `folder` is what the session belongs to; an empty folder
  // means the work folder. The two differ when a test needs a terminal that is away from its
  // project's root.
  sessions::Session open(const fs::path& cwd, const std::string& folder = {}) {
    auto s = sessions::open_session_terminal(state, folder.empty() ? work.string() : folder,
                                             cwd.string(), std::nullopt, std::nullopt, std::nullopt,
                                             std::nullopt);
    EXPECT_TRUE(s) << (s ? "" : s.error());
    // Opening returns before the shell has reported itself. Waiting for tracking and a known
    // folder keeps a test from typing into a shell whose commands could not be followed yet.
    EXPECT_TRUE(eventually([&] { return session(s->id).tracked && session(s->id).cwd; }));
    // Read again, because the value from opening predates the tracked flag and the folder just
    // waited for.
    return session(s->id);
  }
  sessions::Session session(const std::string& id) {
    // An unknown id gives a default session instead of failing, so polling lambdas can read its
    // fields even after the terminal has gone.
    return state->sessions->get_session(id).value_or(sessions::Session{});
  }
  void type(const std::string& id, const std::string& line) {
    // The carriage return is what the Enter key sends; without it the line would sit unexecuted at
    // the prompt.
    ASSERT_TRUE((*state->terminals->get(id))->write(line + "\r"));
  }
  // The first activity that satisfies `match`, waiting for one.
  std::optional<Activity> wait(const std::function<bool(const Activity&)>& match,
                               std::chrono::milliseconds limit = 20s) {
    std::optional<Activity> found;
    // The result is not checked here: on a timeout `found` stays empty, and callers assert on
    // that.
    eventually(
        [&] {
          for (auto& a : state->activities->list_activities())
            if (match(a)) {
              found = std::move(a);
              return true;
            }
          return false;
        },
        limit);
    return found;
  }
  // Matches by title alone, so a line already run in the same fixture would be found at once with
  // its old result. Tests that use it give each command a distinct title.
  std::optional<Activity> finished(const std::string& title) {
    return wait(
        [&](const Activity& a) { return a.title == title && !activities::is_active(a.status); });
  }
  // Starts out Running with no session, so the engine has to pick the terminal; a test that wants
  // a particular one sets it afterwards. The model name "m1" is what the recorded step is later
  // compared with.
  Activity ai_activity(const Action& action) {
    auto a = state->activities->create_activity(
        work.string(), activities::Origin::ai(ai::Provider::Claude, "m1"), "haz algo", action,
        ActivityStatus::Running, action_title(action));
    return *a;
  }
  Activity quick_activity(const Action& action) {
    return *state->activities->create_activity(work.string(), activities::Origin::quick(),
                                               std::nullopt, action, ActivityStatus::Running,
                                               action_title(action));
  }
};

// A run stores only the file name of its log, which is resolved against the outputs folder. The
// placeholder for a run without one makes a failed comparison readable.
std::string slurp_log(Fixture& f, const activities::TermRun& run) {
  if (!run.log) return "<no log>";
  return test::slurp(f.local.data_dir() / "outputs" / *run.log);
}

// A command typed straight into a free terminal, in bash and in zsh.
class TypedCommands : public testing::TestWithParam<const char*> {};

TEST_P(TypedCommands, BecomeQuickActivitiesWithRunsLogsAndExitCodes) {
  Fixture f(GetParam());
  auto s = f.open(f.work);
  struct Case {
    std::string line;
    ActivityStatus status;
    std::optional<int> exit;
    std::string output;
    bool screen = false;
  };
  // The last case shows that stderr reaches the run along with stdout, and that the line's exit
  // code is that of its last command: both echoes succeed, yet `false` makes it 1.
  const Case cases[] = {
      // A full-screen program keeps no output in its run.
      {"printf '\\033[?1049h'; echo oculto; printf '\\033[?1049l'", ActivityStatus::Succeeded, 0,
       "", true},
      // Leading blank lines of a run's first chunk are dropped; trailing white space too.
      {"printf '\\n\\nok\\n  \\n'", ActivityStatus::Succeeded, 0, "ok"},
      {"(exit 2)", ActivityStatus::Failed, 2, ""},
      {"echo uno; echo dos >&2; false", ActivityStatus::Failed, 1, "uno\ndos"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    (void)f.local.sink->take();
    f.type(s.id, c.line);
    auto a = f.finished(c.line);
    ASSERT_TRUE(a);
    // The page learns that the terminal is free before it learns that the command ended, so a
    // command it starts on seeing the end finds the terminal idle.
    // The store holds the end before its snapshot is published: the events are read until it.
    std::optional<bool> busy_at_end;
    // Starts as true so that silence counts as a failure: if no session event frees the terminal
    // before the final snapshot, busy_at_end becomes true and the check below fails.
    bool busy = true;
    EXPECT_TRUE(eventually([&] {
      f.state->events->flush_output_events();
      for (const auto& e : f.local.sink->take()) {
        // Events are replayed in arrival order, each one for this session overwriting the flag. A
        // busy field that is missing or null means the terminal is free.
        if (const auto* session = std::get_if<activities::EngineEvent::Session>(&e.value);
            session && session->session["id"] == s.id)
          busy = session->session.contains("busy") && !session->session["busy"].is_null();
        // Only the first ended snapshot of this activity fixes the answer; a later one could come
        // after the terminal was freed and would hide a wrong order.
        if (const auto* snap = std::get_if<activities::EngineEvent::Snapshot>(&e.value);
            snap && snap->activity.id == a->id && !activities::is_active(snap->activity.status) &&
            !busy_at_end)
          busy_at_end = busy;
      }
      return busy_at_end.has_value();
    }));
    // An empty optional is not equal to false, so this also fails when the final snapshot never
    // arrived.
    EXPECT_EQ(busy_at_end, false);
    EXPECT_EQ(a->status, c.status);
    EXPECT_FALSE(a->origin.is_ai());
    EXPECT_TRUE(a->action && same_action(*a->action, Action::exec(c.line, "")));
    EXPECT_EQ(a->dir, f.work.string());
    EXPECT_EQ(a->session, s.id);
    ASSERT_EQ(a->runs.size(), 1u);
    const auto& run = a->runs[0];
    EXPECT_EQ(run.command, c.line);
    EXPECT_EQ(run.exit_code, c.exit);
    EXPECT_FALSE(run.running);
    EXPECT_TRUE(run.duration_ms);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.interactive && run.interactive->kind == activities::InteractiveKind::Screen,
              c.screen);
    // Only the first two characters are looked for, such as "un" of "uno\ndos", so the check stays
    // within one line and does not depend on how the log ends its lines.
    if (!c.output.empty()) {
      ASSERT_TRUE(run.log);
      EXPECT_EQ(*run.log, a->id + "-" + std::to_string(run.started_at) + ".log");
      EXPECT_NE(slurp_log(f, run).find(c.output.substr(0, 2)), std::string::npos);
    }
    // The next case needs an idle terminal, so the loop does not go on until this one is free.
    EXPECT_TRUE(eventually([&] { return !f.session(s.id).busy; }));
  }
}

INSTANTIATE_TEST_SUITE_P(Shells, TypedCommands, testing::Values("bash", "zsh"));

TEST(Runs, OutputOverTheCapKeepsTheTailFromALineAndTheWholeLog) {
  Fixture f;
  auto s = f.open(f.work);
  // 7,000 lines of 100 bytes: 700,000 bytes, past the 524,288 kept in memory.
  std::string line = "for i in $(seq 1000 7999); do printf 'l%s%094d\\n' $i 0; done";
  f.type(s.id, line);
  auto a = f.finished(line);
  ASSERT_TRUE(a);
  const auto& run = a->runs.at(0);
  EXPECT_TRUE(run.truncated);
  EXPECT_LE(run.output.size(), kRunOutputBytes);
  // The last 524,288 bytes hold 5,242 whole lines of 100 bytes and 88 bytes of another. Without
  // that partial line and the final newline 524,199 remain, above the lower bound of 524,088; a
  // much larger cut would fail.
  EXPECT_GT(run.output.size(), kRunOutputBytes - 200);
  EXPECT_EQ(run.output.front(), 'l') << "the kept part starts at a line";
  EXPECT_TRUE(run.output.ends_with("l7999" + std::string(94, '0')));
  // The store's own record, not a copy: the ended run holds its tail and little more.
  auto held = f.state->activities->with_activity(
      a->id, [](activities::Activity& x) { return x.runs.at(0).output.held(); });
  // The slack is small enough to tell the two cases apart: about 524,199 + 65,536 = 589,735 bytes
  // are allowed, while a record still holding the whole output would have 700,000.
  EXPECT_LT(held.value_or(0), run.output.size() + 65'536);
  auto log = slurp_log(f, run);
  // The log is not capped: it has all 7,000 lines, including l1000, which the output in memory has
  // already lost.
  EXPECT_EQ(log.size(), 700'000u);
  EXPECT_TRUE(log.starts_with("l1000"));
}

TEST(Runs, CdLinesMoveTheSessionAndRecordRecentFolders) {
  Fixture f;
  auto s = f.open(f.work);
  f.type(s.id, "cd sub");
  ASSERT_TRUE(f.finished("cd sub"));
  // The activity can be seen as ended before the session's folder is updated, so the move is
  // polled for.
  EXPECT_TRUE(eventually([&] { return f.session(s.id).cwd == (f.work / "sub").string(); }));
  ASSERT_TRUE(eventually([&] { return !f.state->settings->snapshot().recent_dirs.empty(); }));
  auto recent = f.state->settings->snapshot().recent_dirs;
  EXPECT_EQ(recent.front(), (f.work / "sub").string());
  // A prompt in the same folder leaves the list and the file alone (the first command waits out
  // the save of the move).
  f.type(s.id, "true");
  ASSERT_TRUE(f.finished("true"));
  // With the file deleted, any save would create it again, so its absence after the next command
  // proves that nothing was written.
  fs::remove(f.local.dir.path() / "settings.json");
  f.type(s.id, "echo otra");
  ASSERT_TRUE(f.finished("echo otra"));
  EXPECT_FALSE(fs::exists(f.local.dir.path() / "settings.json"));
  EXPECT_EQ(f.state->settings->snapshot().recent_dirs, recent);
}

TEST(Runs, ATerminalClosedMidRunCancelsItsActivity) {
  struct Case {
    bool closing;
    bool git_block;  // a git operation typed into a git status block
  };
  for (auto c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(testing::Message() << c.closing << c.git_block);
    bool closing = c.closing;
    Fixture f;
    auto s = f.open(f.work);
    if (c.git_block) {
      auto block = f.quick_activity(Action::git_status());
      (void)f.state->activities->with_activity(block.id, [](Activity& x) { x.title = "sleep 30"; });
      // The block already holds the terminal when the line is typed. It was given the title "sleep
      // 30" so that the same wait by title serves all three cases.
      f.state->sessions->set_session_busy(s.id, block.id);
    }
    f.type(s.id, "sleep 30");
    // The kill must hit a command that is really running, not a line the shell has yet to read.
    ASSERT_TRUE(f.wait([](const Activity& a) { return !a.runs.empty() && a.runs[0].running; }));
    // Set before the kill, because the ending's message depends on it: the same closed terminal is
    // explained either by the application closing or by the terminal itself.
    f.state->closing = closing;
    (*f.state->terminals->get(s.id))->kill();
    auto a = f.finished("sleep 30");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, ActivityStatus::Cancelled);
    EXPECT_EQ(a->message, closing ? "Se interrumpió al cerrar Tevask." : "La terminal se cerró.");
    EXPECT_FALSE(a->runs[0].running);
    // The shell died before reporting an end, so there is no exit code to record, though the run
    // still gets a duration.
    EXPECT_FALSE(a->runs[0].exit_code);
    EXPECT_TRUE(a->runs[0].duration_ms);
    EXPECT_FALSE(f.state->sessions->get_session(s.id));
  }
}

TEST(Runs, OutputWithoutALogFolderAndForRemovedActivitiesGoesOn) {
  Fixture f;
  auto s = f.open(f.work);
  // A log folder that can no longer hold files (root ignores permissions, not a file in the
  // way).
  fs::remove_all(f.local.data_dir() / "outputs");
  std::ofstream(f.local.data_dir() / "outputs") << "x";
  // Capturing starts once the terminal is open, so the count below covers only what is written
  // from here on.
  testing::internal::CaptureStderr();
  std::string line = "printf '\\xff\\xfe ok\\n'; echo dos";
  f.type(s.id, line);
  auto a = f.finished(line);
  auto err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, ActivityStatus::Succeeded);
  // The terminal shows the bytes that are not UTF-8 as replacement characters.
  EXPECT_EQ(a->runs[0].output, "\uFFFD\uFFFD ok\ndos");
  EXPECT_FALSE(a->runs[0].log);
  // One line in total: the log that cannot be opened is reported once, even though the run prints
  // two lines.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

  // An activity removed while its command runs: the rest of the run is dropped quietly and the
  // terminal is free again.
  f.type(s.id, "sleep 0.5; echo tarde");
  // The earlier command has ended, so the only running run is this one. Its half-second sleep
  // leaves time to remove the activity before "tarde" is printed.
  auto running = f.wait([](const Activity& x) { return !x.runs.empty() && x.runs[0].running; });
  ASSERT_TRUE(running);
  f.state->activities->remove_activity(running->id);
  EXPECT_TRUE(eventually([&] { return !f.session(s.id).busy; }));
  EXPECT_FALSE(f.state->activities->get_activity(running->id));
}

TEST(Runs, AnAgentCommandHandsTheTaskBackAfterItEnds) {
  Fixture f;
  auto s = f.open(f.work);
  struct Case {
    std::string command;
    bool needs_check;
  };
  for (const Case& c : {Case{"echo hecho", false}, Case{"(exit 1)", true}}) {
    SCOPED_TRACE(c.command);
    auto a = f.ai_activity(Action::exec(c.command, "Probar"));
    run_activity_command(f.state, a.id, *a.action);
    // Looked up by id, since the title is replaced by kNextStepTitle when the task goes back to
    // the agent.
    auto after = f.wait([&](const Activity& x) {
      return x.id == a.id && x.status == ActivityStatus::Interpreting && !x.runs.empty();
    });
    ASSERT_TRUE(after);
    EXPECT_EQ(after->title, kNextStepTitle);
    // A non-zero exit does not fail an agent's activity: it goes on to Interpreting like a
    // success, with needs_check set.
    EXPECT_EQ(after->agent.needs_check, c.needs_check);
    EXPECT_EQ(after->session, s.id);
    EXPECT_FALSE(after->finished_at);
    // The step may be recorded after the status changes, so it is waited for. Comparing the id
    // matters on the second pass, when the list already holds the first command's step.
    ASSERT_TRUE(eventually([&] {
      std::lock_guard lock(f.mutex);
      return !f.steps.empty() && f.steps.back().id == a.id;
    }));
    {
      std::lock_guard lock(f.mutex);
      EXPECT_EQ(f.steps.back().model, "m1");
      EXPECT_EQ(f.steps.back().delay, 250ms);
    }
    EXPECT_TRUE(eventually([&] { return !f.session(s.id).busy; }));
  }
}

TEST(Runs, AMultiLineCommandIsOneRunPerLineAndOlderRunsAreTrimmed) {
  Fixture f;
  (void)f.open(f.work);
  // Seven lines of 12 KB each: the status waits for the last, and once it ends the first two
  // runs keep only their last 8,192 bytes.
  std::string text;
  // The first line prints 10000 to 12000: 2,001 numbers of 6 bytes, 12,006 in all. Each run is
  // therefore over the 8,192 trimming limit, and its first number tells which line it came from.
  for (int i = 0; i < 7; ++i) text += "seq " + std::to_string(10000 + i) + " 12000\n";
  auto a = f.quick_activity(Action::exec(text, ""));
  run_activity_command(f.state, a.id, *a.action);
  auto done = f.finished(a.title);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, ActivityStatus::Succeeded);
  ASSERT_EQ(done->runs.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const auto& run = done->runs[i];
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.output.ends_with("12000"));
    if (i < 2) {
      EXPECT_LE(run.output.size(), kTrimmedOutputBytes);
      EXPECT_TRUE(run.truncated);
      // The cut falls at the start of a line, so no stray newline leads the kept text.
      EXPECT_NE(run.output.front(), '\n');
    } else {
      EXPECT_FALSE(run.truncated);
      EXPECT_TRUE(run.output.starts_with(std::to_string(10000 + i)));
    }
  }
}

TEST(Runs, HandOverRefusalsFailTheActivityWithoutTyping) {
  Fixture f;
  auto s = f.open(f.work);
  struct Case {
    std::string name;
    std::function<Activity()> make;
    std::string message;
  };
  const Case cases[] = {
      {"control characters", [&] { return f.quick_activity(Action::exec("echo \x1b[2J", "")); },
       "El comando contiene caracteres no válidos."},
      {"bidirectional control", [&] { return f.quick_activity(Action::exec("echo a\u202Eb", "")); },
       "El comando contiene caracteres no válidos."},
      {"script without confirmation", [&] { return f.quick_activity(Action::run_script("build")); },
       "Falta la confirmación del script."},
      {"quick command whose terminal moved",
       [&] {
         // The terminal is in the work folder while the activity expects sub. A quick command is
         // refused in that case, whereas an agent's command changes folder first, as the next test
         // shows.
         auto a = f.quick_activity(Action::exec("pwd", ""));
         (void)f.state->activities->with_activity(a.id, [&](Activity& x) {
           x.session = s.id;
           x.dir = (f.work / "sub").string();
         });
         return a;
       },
       "La terminal ha cambiado de carpeta. Revisa el destino antes de volver a ejecutar."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = c.make();
    run_activity_command(f.state, a.id, *a.action);
    // Read without waiting: a refusal is already in the store when run_activity_command returns.
    auto after = f.state->activities->get_activity(a.id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, ActivityStatus::Failed);
    ASSERT_TRUE(after->error);
    EXPECT_EQ(after->error->message, c.message);
    EXPECT_TRUE(after->runs.empty());
    EXPECT_FALSE(f.session(s.id).busy);
  }

  // Cancelled before typing: ends cancelled, without an error, and frees the terminal.
  auto a = f.quick_activity(Action::exec("echo nunca", ""));
  f.state->activities->activity_cancel_flag(a.id)->store(true);
  run_activity_command(f.state, a.id, *a.action);
  auto after = f.state->activities->get_activity(a.id);
  EXPECT_EQ(after->status, ActivityStatus::Cancelled);
  EXPECT_FALSE(after->error);
  EXPECT_FALSE(f.session(s.id).busy);

  // Built-in actions go to the catalog runner and never reach a terminal.
  auto scan = f.quick_activity(Action::large_files(10, true));
  run_activity_command(f.state, scan.id, *scan.action);
  std::lock_guard lock(f.mutex);
  EXPECT_EQ(f.catalog, std::vector<std::string>{scan.id});
}

TEST(Runs, AnAgentCommandInAMovedTerminalChangesFolderFirst) {
  Fixture f;
  auto s = f.open(f.work / "sub");
  auto a = f.ai_activity(Action::exec("pwd", "Dónde"));
  (void)f.state->activities->with_activity(a.id, [&](Activity& x) { x.session = s.id; });
  run_activity_command(f.state, a.id, *a.action);
  auto after = f.wait([&](const Activity& x) {
    // Two runs are expected, the added folder change and then the command, so waiting for just one
    // could catch the activity too early.
    return x.id == a.id && x.status == ActivityStatus::Interpreting && x.runs.size() == 2;
  });
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->runs[0].command.starts_with("cd ")) << after->runs[0].command;
  EXPECT_EQ(after->runs[1].command, "pwd");
  EXPECT_EQ(after->runs[1].output, f.work.string());
  EXPECT_EQ(after->dir, f.work.string());
}

TEST(Runs, ScriptNamesAreTypedQuotedUnlessPlain) {
  Fixture f;
  auto s = f.open(f.work);
  std::ofstream(f.work / "package.json")
      << R"({"scripts":{"build:prod":"echo prod","my script":"echo mine"}})";
  for (std::string name : {"build:prod", "my script"}) {
    SCOPED_TRACE(name);
    auto preview = actions::resolve_script(f.work, name, "bash");
    ASSERT_TRUE(preview);
    auto a = f.quick_activity(Action::run_script(name));
    (void)f.state->activities->with_activity(a.id, [&](Activity& x) {
      // The confirmation is the script as resolved at this moment; the engine compares it with
      // package.json before typing, which is what the last part of this test relies on.
      x.confirmation = *preview;
      x.session = s.id;
    });
    run_activity_command(f.state, a.id, *a.action);
    // The command text is known as soon as the run starts; the end is waited for separately below.
    auto after = f.wait([&](const Activity& x) { return x.id == a.id && !x.runs.empty(); });
    ASSERT_TRUE(after);
    EXPECT_EQ(after->runs[0].command,
              name == "my script" ? "npm run 'my script'" : "npm run build:prod");
    ASSERT_TRUE(f.finished(a.title));
    EXPECT_TRUE(eventually([&] { return !f.session(s.id).busy; }));
  }
  // The script changed on disk since the user saw it: nothing is typed.
  auto preview = actions::resolve_script(f.work, "build:prod", "bash");
  auto a = f.quick_activity(Action::run_script("build:prod"));
  (void)f.state->activities->with_activity(a.id, [&](Activity& x) { x.confirmation = *preview; });
  std::ofstream(f.work / "package.json") << R"({"scripts":{"build:prod":"rm -rf x"}})";
  run_activity_command(f.state, a.id, *a.action);
  auto after = f.state->activities->get_activity(a.id);
  EXPECT_EQ(after->error->message, "El script ha cambiado. Actualiza la lista del proyecto.");
  EXPECT_TRUE(after->runs.empty());
}

TEST(Runs, OnlyTheFolderOldestActivitiesBeyondTwentyAreTrimmed) {
  Fixture f;
  auto s = f.open(f.work);
  std::vector<std::string> ids;
  for (int i = 0; i < 20; ++i) {
    auto a = f.quick_activity(Action::exec("x", ""));
    (void)f.state->activities->with_activity(a.id, [&](Activity& x) {
      activities::TermRun run;
      run.command = "x";
      // 9,000 + 1 + 100 = 9,101 bytes. The last 8,192 begin among the a's, so moving on to the
      // next line start leaves only the 100 b's.
      run.output = std::string(9000, 'a') + "\n" + std::string(100, 'b');
      x.runs.push_back(run);
      // A run still going is never cut, however old its activity.
      run.running = true;
      // The first run was pushed as ended; this second one, still marked running, goes only to the
      // oldest activity and must keep its 9,101 bytes.
      if (i == 0) x.runs.push_back(run);
      x.status = ActivityStatus::Succeeded;
    });
    ids.push_back(a.id);
  }
  // This is the folder's twenty-first activity, which leaves just ids[0] beyond the newest twenty.
  f.type(s.id, "true");
  ASSERT_TRUE(f.finished("true"));
  // The folder is trimmed just after the activity ends.
  EXPECT_TRUE(eventually(
      [&] { return f.state->activities->get_activity(ids[0])->runs[0].output.size() == 100; }));
  auto oldest = f.state->activities->get_activity(ids[0]);
  EXPECT_EQ(oldest->runs[0].output, std::string(100, 'b'));
  EXPECT_TRUE(oldest->runs[0].truncated);
  EXPECT_EQ(oldest->runs[1].output.size(), 9101u);
  for (std::size_t i = 1; i < ids.size(); ++i)
    EXPECT_EQ(f.state->activities->get_activity(ids[i])->runs[0].output.size(), 9101u) << i;
}

TEST(Workspaces, ALastTerminalThatKeepsDyingYoungIsNotReopenedForEver) {
  Fixture f;
  // A start-up file that ends every shell it starts.
  std::ofstream(f.local.dir.path() / "home" / ".bashrc") << "exit 3\n";
  const std::string ws = "ws-roto";
  (void)f.state->settings->update([&](settings::Settings& s) { s.folders.push_back(ws); });
  (void)sessions::open_session_terminal(f.state, ws, f.work.string(), std::nullopt, std::nullopt,
                                        std::nullopt, std::nullopt);
  // Giving up shows as a saved session of this folder whose screen text mentions the three
  // attempts.
  auto gave_up = [&] {
    for (const auto& saved : f.state->sessions->saved_sessions())
      if (saved.folder == ws && saved.screen.find("tres veces") != std::string::npos) return true;
    return false;
  };
  ASSERT_TRUE(eventually(gave_up));
  // Room for a wrong reopening to show up: a busy machine can only make it miss one.
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(f.state->sessions->folder_sessions(ws).empty()) << "it stays closed";
  EXPECT_TRUE(gave_up());
}

TEST(Runs, TitlesAndActionEquality) {
  struct Title {
    Action action;
    std::string title;
  };
  const Title titles[] = {
      {Action::large_files(10, true), "Los 10 archivos más grandes"},
      {Action::git_status(), "Cambios de Git"},
      {Action::list_scripts(), "Scripts del proyecto"},
      {Action::run_script("dev"), "Ejecutar el script «dev»"},
      {Action::run_command("c1", "Desplegar", "make"), "Desplegar"},
      {Action::exec("ls -la", "   "), "ls -la"},
      {Action::exec("ls -la", "Listar"), "Listar"},
      {Action::terminal(), "Terminal"},
  };
  for (const auto& t : titles) EXPECT_EQ(action_title(t.action), t.title);

  struct Pair {
    Action a, b;
    bool equal;
  };
  // The limit means nothing to a git status action, so setting it must not make two of them
  // differ.
  Action git_with_noise = Action::git_status();
  git_with_noise.limit = 7;
  // Saved commands with the same id and text but different names are unequal, and so are an exec
  // and a saved command with the same text, because their kinds differ.
  const Pair pairs[] = {
      {Action::run_command("c", "A", "make"), Action::run_command("c", "B", "make"), false},
      {Action::git_status(), git_with_noise, true},
      {Action::large_files(10, true), Action::large_files(10, false), false},
      {Action::exec("ls", ""), Action::exec("ls", ""), true},
      {Action::exec("ls", ""), Action::run_command("", "", "ls"), false},
  };
  for (const auto& p : pairs) EXPECT_EQ(same_action(p.a, p.b), p.equal);
}

}  // namespace
}  // namespace tevask::engine
