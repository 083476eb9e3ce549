/*
 * Runs built-in actions (the largest-files scan, git status and the script listing) against real
 * folders and checks what ends up in the stored activity and in the published events. The
 * fixture's make stores an activity and empties the recorder, run executes the action in the
 * calling thread, and the test then reads the activity back. Other tests call the step builder and
 * the progress reporter directly, or pass their own feed to see the outcome before anything closes
 * the activity. A test that cancels raises the flag between make and run, so no timing is
 * involved.
 */
#include "engine/runs/action_runner.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "activities/sample.hpp"
#include "app/state.hpp"
#include "engine/requests/lifecycle.hpp"
#include "support/eventually.hpp"
#include "support/git_repo.hpp"
#include "support/temp_dir.hpp"

namespace tevask::engine {
namespace {

namespace fs = std::filesystem;
using activities::Action;
using activities::Activity;
using activities::ActivityStatus;
using activities::DetailStep;
using activities::EngineEvent;
using activities::ErrorKind;
using activities::LargeFilesResult;
using activities::Origin;
using activities::Param;
using activities::Progress;

class ActionRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    test::isolate_git_config();
    // Replaces the store before a test creates anything, so that its events reach the recording
    // sink; activities made in the earlier store would be lost.
    state->activities =
        std::make_unique<activities::ActivityStore>(std::make_shared<activities::EventHub>(sink));
  }

  // Stores an activity and returns its id. The working folder is set by a second write because
  // creation takes only the activity's folder, and the sink is emptied last so that a test sees
  // just the events that follow.
  std::string make(const std::string& folder, const Action& action,
                   ActivityStatus status = ActivityStatus::Running, std::string dir = {}) {
    auto id = state->activities
                  ->create_activity(folder, Origin::quick(), std::nullopt, action, status, "Acción")
                  .value()
                  .id;
    if (!dir.empty()) (void)state->activities->with_activity(id, [&](Activity& a) { a.dir = dir; });
    (void)sink->take();
    return id;
  }
  Activity get(const std::string& id) { return *state->activities->get_activity(id); }
  // Runs the action as its starter would and gives the activity afterwards.
  Activity run(const std::string& id, const Action& action) {
    run_catalog_action(*state, id, action);
    return get(id);
  }

  // Declared first and so destroyed last: the folder outlives the state, which may hold a history
  // file in it.
  test::TempDir tmp;
  std::shared_ptr<activities::sample::RecordingSink> sink =
      std::make_shared<activities::sample::RecordingSink>();
  std::shared_ptr<AppState> state = std::make_shared<AppState>();
};

// The pointer refers into the step and is null when the name is missing. Callers here read through
// it at once, so the names they pass must exist.
const Param* param(const DetailStep& step, std::string_view name) {
  for (const auto& p : step.params)
    if (p.name == name) return &p;
  return nullptr;
}

TEST_F(ActionRunner, LargestFilesAreRecordedWithTheirStepInTheWorkingFolder) {
  auto folder = tmp.path() / "carpeta";
  auto dir = tmp.path() / "trabajo";
  test::put(folder / "solo-en-la-carpeta.bin", std::string(10, 'x'));
  test::put(dir / "grande.bin", std::string(1234, 'x'));
  test::put(dir / "sub" / "b.txt", std::string(7, 'x'));
  // At 5000 bytes each, these would lead the list if they were scanned, and they also give the 3
  // in "Omitidas (3)". The file in carpeta would appear if the scan used the activity's folder in
  // place of its working folder.
  for (auto technical : {"node_modules", ".git", "dist"})
    test::put(dir / technical / "oculto", std::string(5000, 'x'));

  auto id =
      make(folder.string(), Action::large_files(10, true), ActivityStatus::Running, dir.string());
  auto a = run(id, Action::large_files(10, true));

  EXPECT_EQ(a.status, ActivityStatus::Succeeded);
  EXPECT_TRUE(a.finished_at.has_value());
  EXPECT_FALSE(a.progress.has_value());
  EXPECT_FALSE(a.error.has_value());
  ASSERT_TRUE(a.result.has_value());
  const auto& result = std::get<LargeFilesResult>(a.result->value);
  ASSERT_EQ(result.files.size(), 2u);

  ASSERT_EQ(a.details.size(), 1u);
  const auto& step = a.details[0];
  EXPECT_EQ(step.kind, activities::StepKind::Native);
  EXPECT_EQ(step.title, "Recorrido nativo del sistema de archivos");
  EXPECT_TRUE(step.operation.ends_with(
      " recursivo en segundo plano, sin seguir enlaces simbólicos ni uniones"));
  EXPECT_EQ(step.cwd, dir.string());
  EXPECT_FALSE(step.program.has_value());
  EXPECT_TRUE(step.args.empty());
  EXPECT_FALSE(step.exit_code.has_value());
  // Compared as a whole, so order and wording count. The two files add up to 1234 + 7 = 1241
  // bytes, shown as 1,2 KB with a decimal comma; the number of folders is taken from the result
  // itself.
  const std::vector<Param> params = {
      {"Límite", "10"},
      {"Carpetas técnicas", "Omitidas (3)"},
      {"Archivos recorridos", "2"},
      {"Carpetas recorridas", std::to_string(result.scanned_dirs)},
      {"Tamaño total recorrido", "1,2 KB"},
      {"Enlaces simbólicos omitidos", "0"},
      {"Elementos sin leer", "0"},
  };
  EXPECT_EQ(step.params, params);
  // Sizes are right-aligned in 12 columns: 8 spaces before 1234, 11 before 7, then two spaces and
  // the path. The larger file comes first and no line feed ends the text.
  EXPECT_EQ(step.output,
            "        1234  " + result.files[0].path + "\n           7  " + result.files[1].path);
  EXPECT_FALSE(step.error.has_value());
  EXPECT_EQ(step.duration_ms, result.duration_ms);

  // The page sees the closed activity.
  auto events = sink->take();
  ASSERT_FALSE(events.empty());
  const auto* last = std::get_if<EngineEvent::Snapshot>(&events.back().value);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->activity, a);
}

TEST_F(ActionRunner, AnEmptyFolderWithTechnicalFoldersIncluded) {
  auto folder = tmp.path() / "vacia";
  fs::create_directories(folder);
  auto a = run(make(folder.string(), Action::large_files(5, false)), Action::large_files(5, false));
  EXPECT_EQ(a.status, ActivityStatus::Succeeded);
  ASSERT_EQ(a.details.size(), 1u);
  const auto& step = a.details[0];
  EXPECT_EQ(step.cwd, folder.string());  // no dir: the folder itself
  EXPECT_EQ(step.output, "");
  EXPECT_FALSE(step.error.has_value());
  EXPECT_EQ(param(step, "Carpetas técnicas")->value, "Incluidas");
  EXPECT_EQ(param(step, "Archivos recorridos")->value, "0");
  EXPECT_EQ(param(step, "Tamaño total recorrido")->value, "0 B");
}

TEST(LargeFilesStep, OutputAndUnreadLines) {
  struct Case {
    const char* what;
    LargeFilesResult result;
    std::string output;
    std::optional<std::string> error;
  };
  // Starts from a default result and lets a case set the fields it needs, which leaves counts such
  // as skipped_total at their defaults.
  auto with = [](auto f) {
    LargeFilesResult r;
    f(r);
    return r;
  };
  // The error has three forms: absent when nothing was skipped, one line per listed entry, and
  // present but empty when entries were counted without being listed. The 13-digit size exceeds
  // the 12-column field and pushes its path right by one.
  const Case cases[] = {
      {"a size wider than the column is written whole", with([](LargeFilesResult& r) {
         r.files = {{"x", "/a/x", "/a", 1234567890123ull}, {"y", "/a/y", "/a", 0}};
       }),
       "1234567890123  /a/x\n           0  /a/y", std::nullopt},
      {"two unread entries, each path, dash and reason", with([](LargeFilesResult& r) {
         r.skipped_total = 2;
         r.skipped = {{"/a/p", "Sin permiso de lectura"}, {"/a/q", "Ya no existe"}};
       }),
       "", "/a/p — Sin permiso de lectura\n/a/q — Ya no existe"},
      {"unread entries counted but none listed",
       with([](LargeFilesResult& r) { r.skipped_total = 3; }), "", ""},
  };
  for (const auto& c : cases) {
    auto step = large_files_step("/a", 10, false, c.result);
    EXPECT_EQ(step.output, c.output) << c.what;
    EXPECT_EQ(step.error, c.error) << c.what;
  }
}

TEST_F(ActionRunner, ProgressIsStoredAtMostOncePerIntervalAndNeverSaved) {
  (void)state->activities->load_history(tmp.path() / "history.json");
  auto id = make(tmp.path().string(), Action::large_files(10, true));
  // The creation's own save goes first.
  ASSERT_TRUE(test::eventually([&] {
    // Both conditions are needed: no pending save could also mean that none has been scheduled
    // yet, while a write count above zero shows that the creation reached the file.
    return !state->activities->history_save_pending() && state->activities->history_writes() > 0;
  }));
  const auto writes = state->activities->history_writes();
  LargeFilesProgress progress(*state, id);
  const auto t0 = std::chrono::steady_clock::now();
  using std::chrono::milliseconds;

  EXPECT_TRUE(progress.report(Progress{1, 1, 0, 10, "/uno"}, t0));
  EXPECT_FALSE(progress.report(Progress{2, 1, 0, 20, "/dos"}, t0 + milliseconds(50)));
  // Refused reports don't restart the interval: it counts from the last stored one. At 119 ms it
  // is still too early, at 130 ms the next report passes although the refused one was 11 ms
  // before.
  EXPECT_FALSE(progress.report(Progress{3, 1, 0, 30, "/tres"}, t0 + milliseconds(119)));
  EXPECT_EQ(get(id).progress, (Progress{1, 1, 0, 10, "/uno"}));
  EXPECT_TRUE(progress.report(Progress{4, 2, 0, 40, "/cuatro"}, t0 + milliseconds(130)));
  EXPECT_EQ(get(id).progress, (Progress{4, 2, 0, 40, "/cuatro"}));

  auto events = sink->take();
  ASSERT_EQ(events.size(), 2u);
  for (const auto& e : events) EXPECT_TRUE(std::holds_alternative<EngineEvent::Snapshot>(e.value));
  // A progress update that scheduled a save would have left one pending.
  EXPECT_FALSE(state->activities->history_save_pending());
  EXPECT_EQ(state->activities->history_writes(), writes);

  // An activity removed meanwhile: the report finds nothing and publishes nothing.
  state->activities->remove_activity(id);
  (void)sink->take();
  // 400 ms is 270 ms after the last stored report, well past the interval, so the refusal comes
  // from the missing activity.
  EXPECT_FALSE(progress.report(Progress{5, 2, 0, 50, "/cinco"}, t0 + milliseconds(400)));
  EXPECT_TRUE(sink->take().empty());
}

TEST_F(ActionRunner, CancelledScanKeepsItsPartialResultAndStep) {
  auto folder = tmp.path() / "arbol";
  test::put(folder / "a.bin", "abc");
  auto id = make(folder.string(), Action::large_files(10, true));
  // Raised before the scan begins, so the scan finds it regardless of how fast the disk is.
  ASSERT_TRUE(cancel_activity_run(*state, id));

  auto a = run(id, Action::large_files(10, true));
  EXPECT_EQ(a.status, ActivityStatus::Cancelled);
  EXPECT_TRUE(a.finished_at.has_value());
  ASSERT_TRUE(a.result.has_value());
  // Cancellation is recorded twice: in the activity's status and in the partial result, which is
  // kept in place of being discarded.
  EXPECT_TRUE(std::get<LargeFilesResult>(a.result->value).cancelled);
  EXPECT_EQ(a.details.size(), 1u);
  EXPECT_FALSE(a.progress.has_value());
}

// The git status and the script listing do not look at the flag while they work; a cancel that
// came meanwhile must not be overwritten by their success.
TEST_F(ActionRunner, CancelDuringAnActionThatCannotStopStaysCancelled) {
  auto repo = test::committed_repo(tmp);
  for (auto action : {Action::git_status(), Action::list_scripts()}) {
    auto id = make(repo.string(), action);
    // Cancelling before the run stands in for a cancel during the work: the action still completes
    // and leaves its details, and the flag is what decides the final status.
    ASSERT_TRUE(cancel_activity_run(*state, id));
    auto a = run(id, action);
    EXPECT_EQ(a.status, ActivityStatus::Cancelled) << activities::action_type_name(action.type);
    EXPECT_FALSE(a.details.empty());
  }
}

TEST_F(ActionRunner, GitStatusEndsInItsResultOrItsError) {
  auto repo = test::committed_repo(tmp);
  test::put(repo / "a.txt", "dos\n");
  auto plain = tmp.path() / "sin-repo";
  fs::create_directories(plain);

  auto in_repo = run(make(repo.string(), Action::git_status()), Action::git_status());
  EXPECT_EQ(in_repo.status, ActivityStatus::Succeeded);
  ASSERT_TRUE(in_repo.result.has_value());
  const auto& git = std::get<activities::GitResult>(in_repo.result->value);
  const auto* status = std::get_if<activities::GitRepoStatus>(&git.state);
  ASSERT_NE(status, nullptr);
  ASSERT_EQ(status->unstaged.size(), 1u);
  EXPECT_EQ(status->unstaged[0].path, "a.txt");
  EXPECT_FALSE(in_repo.details.empty());

  auto outside = run(make(plain.string(), Action::git_status()), Action::git_status());
  // Not being a repository is an answer, so the action succeeds and carries it in the result; an
  // error is kept for git failing to run.
  EXPECT_EQ(outside.status, ActivityStatus::Succeeded);
  ASSERT_TRUE(outside.result.has_value());
  EXPECT_TRUE(std::holds_alternative<activities::GitNotRepository>(
      std::get<activities::GitResult>(outside.result->value).state));

  // A folder that is gone: git cannot even start there.
  auto gone =
      run(make((tmp.path() / "no-existe").string(), Action::git_status()), Action::git_status());
  EXPECT_EQ(gone.status, ActivityStatus::Failed);
  EXPECT_FALSE(gone.result.has_value());
  ASSERT_TRUE(gone.error.has_value());
  EXPECT_EQ(gone.error->kind, ErrorKind::ActionFailed);
  EXPECT_FALSE(gone.error->message.empty());
  EXPECT_FALSE(gone.error->status || gone.error->provider || gone.error->detail);
  EXPECT_FALSE(gone.details.empty());
}

TEST_F(ActionRunner, ScriptListingEndsInItsResultOrItsError) {
  auto project = tmp.path() / "proyecto";
  test::put(project / "package.json", R"({"scripts":{"dev":"vite","build":"vite build"}})");
  auto broken = tmp.path() / "roto";
  test::put(broken / "package.json", "{ no es json");

  auto ok = run(make(project.string(), Action::list_scripts()), Action::list_scripts());
  EXPECT_EQ(ok.status, ActivityStatus::Succeeded);
  ASSERT_TRUE(ok.result.has_value());
  const auto& scripts = std::get<activities::ScriptsResult>(ok.result->value);
  ASSERT_EQ(scripts.scripts.size(), 2u);
  // The file's own order is kept: sorted by name, build would come first.
  EXPECT_EQ(scripts.scripts[0].name, "dev");
  EXPECT_EQ(ok.details.size(), 1u);

  auto bad = run(make(broken.string(), Action::list_scripts()), Action::list_scripts());
  EXPECT_EQ(bad.status, ActivityStatus::Failed);
  EXPECT_FALSE(bad.result.has_value());
  ASSERT_TRUE(bad.error.has_value());
  EXPECT_EQ(bad.error->kind, ErrorKind::ActionFailed);
  EXPECT_TRUE(bad.error->message.starts_with("package.json no es JSON válido"))
      << bad.error->message;
  EXPECT_EQ(bad.details.size(), 1u);
}

TEST_F(ActionRunner, NothingHappensForAGoneActivityOrAnActionTypedIntoATerminal) {
  int fed = 0;
  ActionResultFeed count = [&](AppState&, const std::string&, ActionOutcome) { ++fed; };

  run_catalog_action(*state, "no-such-id", Action::git_status(), count);
  EXPECT_EQ(fed, 0);

  // These four types have no built-in work to run here, so the runner returns without touching the
  // activity, calling the feed or publishing an event.
  for (const auto& action : {Action::run_script("build"), Action::exec("ls", "Listar"),
                             Action::run_command("c", "C", "ls"), Action::terminal()}) {
    auto id = make(tmp.path().string(), action);
    auto before = get(id);
    run_catalog_action(*state, id, action, count);
    EXPECT_EQ(get(id), before) << activities::action_type_name(action.type);
  }
  EXPECT_EQ(fed, 0);
  EXPECT_TRUE(sink->take().empty());
}

// The seam an agent task goes on through: the outcome reaches the feed, the activity is left
// to it, and the run on the blocking pool ends in the same call.
TEST_F(ActionRunner, TheOutcomeGoesToTheGivenFeedFromTheBlockingPool) {
  auto project = tmp.path() / "p";
  test::put(project / "package.json", R"({"scripts":{"a":"b"}})");
  auto id = make(project.string(), Action::list_scripts());
  // The callback holds this by reference from another thread, so it must live until the wait below
  // returns. That wait has no time limit.
  std::promise<std::pair<std::string, ActionOutcome>> got;
  spawn_catalog_action(state, id, Action::list_scripts(),
                       [&](AppState&, const std::string& fed_id, ActionOutcome outcome) {
                         got.set_value({fed_id, std::move(outcome)});
                       });
  auto [fed_id, outcome] = got.get_future().get();
  EXPECT_EQ(fed_id, id);
  EXPECT_EQ(outcome.status, ActivityStatus::Succeeded);
  EXPECT_TRUE(outcome.result.has_value());
  EXPECT_EQ(outcome.details.size(), 1u);
  EXPECT_EQ(get(id).status, ActivityStatus::Running);  // the feed decided to leave it
}

}  // namespace
}  // namespace tevask::engine
