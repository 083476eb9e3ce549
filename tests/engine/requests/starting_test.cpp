// Confirming what an activity waits for, in the test process with a real bash: the stored
// proposal runs (edited when the user edited it), trust marks the task or the script, and every
// refusal leaves the activity waiting as it was.
#include "engine/requests/starting.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "actions/scripts.hpp"
#include "engine/engine.hpp"
#include "engine/engine_fixture.hpp"
#include "engine/runs/action_runner.hpp"
#include "engine/runs/typing.hpp"
#include "sessions/state.hpp"

namespace tevask::engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using activities::Action;
using activities::Activity;
using activities::ActivityStatus;
using sessions::testing::eventually;

// The task's next step would ask a model; here it only has to not happen. Built-in actions run
// and close their activity.
class QuietEngine final : public engine::Engine {
 public:
  void start_agent_step(const std::shared_ptr<AppState>&, const std::string&, ai::Provider,
                        const std::string&, std::chrono::milliseconds) override {}
  void start_catalog_action(const std::shared_ptr<AppState>& app, const std::string& id,
                            const Action& action) override {
    // No result feed is passed, so the runner's default handling closes the activity, which is
    // what the re-run test waits for.
    spawn_catalog_action(app, id, action);
  }
};

// A bash working folder whose package.json defines the script hola, with the quiet engine put in
// place before a test can confirm anything. Without that swap a finished command would go on to a
// model step.
struct Fixture : test::EngineLocal {
  Fixture() : EngineLocal("bash") {
    std::ofstream(work / "package.json") << R"({"scripts":{"hola":"echo hola-script"}})";
    use_engine(std::make_shared<QuietEngine>());
  }

  // An activity waiting for confirmation, as a proposal or a start leaves it.
  Activity waiting(activities::Origin origin, std::optional<Action> action,
                   const std::function<void(Activity&)>& more = {}) {
    auto a = state->activities->create_activity(work.string(), std::move(origin), "pide", action,
                                                ActivityStatus::AwaitingConfirmation,
                                                action ? action_title(*action) : "Propuesta");
    EXPECT_TRUE(a);
    // Creation doesn't take these fields, so they are set in a second write. The hook runs after
    // delicate is set and may override it, and the copy returned here is the stored state that
    // tests later compare against whole.
    return *state->activities->update_activity(a->id, [&](Activity& x) {
      x.delicate = true;
      if (more) more(x);
    });
  }
  Activity get(const std::string& id) { return *state->activities->get_activity(id); }
  // Polls for up to 20 seconds until the activity leaves its active states. After a timeout the
  // last copy read is still returned, active or not, so a caller that cares how it ended must
  // check the status; it is empty when the id isn't found.
  std::optional<Activity> finished(const std::string& id) {
    std::optional<Activity> out;
    eventually(
        [&] {
          out = state->activities->get_activity(id);
          return out && !activities::is_active(out->status);
        },
        20s);
    return out;
  }
};

const auto kAi = activities::Origin::ai(ai::Provider::Claude, "m1");

TEST(ConfirmActivity, RunsTheStoredProposalWithTheUsersEditAndTrust) {
  Fixture f;
  struct Case {
    const char* what;
    std::string title;
    std::optional<std::string> edit;
    bool trust;
    bool explanation;
    std::string command;  // what ran
    std::string new_title;
    bool auto_run;
  };
  const Case cases[] = {
      {"an edit keeps the proposal's title, trimmed", "Saludar", "  echo editado  ", false, false,
       "echo editado", "Saludar", false},
      {"an untitled proposal is titled by the edit", "", " echo nuevo", false, false, "echo nuevo",
       "echo nuevo", false},
      {"trust lets the task's later commands run", "Saludar", std::nullopt, true, false,
       "echo propuesto", "Saludar", true},
      {"never for the fix of a failure explanation", "Arreglar", std::nullopt, true, true,
       "echo propuesto", "Arreglar", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = f.waiting(kAi, Action::exec("echo propuesto", c.title), [&](Activity& x) {
      // Compared with the case before it, the last one differs in this field and its title, and
      // auto_run then stays false despite trust.
      if (c.explanation) x.explain = "otra";
    });
    ASSERT_TRUE(confirm_activity(f.state, a.id, c.edit, c.trust));
    // As the runner took it over; once the run ends the task goes on to its next step.
    auto taken = f.get(a.id);
    EXPECT_EQ(taken.action->command, c.command);
    EXPECT_EQ(taken.title, c.new_title);
    EXPECT_EQ(taken.auto_run, c.auto_run);
    EXPECT_TRUE(taken.delicate);  // not computed again for the edit
    std::optional<Activity> ran;
    // The next agent step does nothing here, so the activity may not close by itself; the wait is
    // for its one recorded run to stop.
    ASSERT_TRUE(eventually(
        [&] {
          ran = f.get(a.id);
          return ran->runs.size() == 1 && !ran->runs[0].running;
        },
        20s));
    EXPECT_EQ(ran->runs[0].command, c.command);
    // Dropping the five characters of "echo " leaves the expected output: "echo editado" gives
    // "editado". The comparison is exact, so the stored output carries neither the prompt nor a
    // final line feed.
    EXPECT_EQ(ran->runs[0].output.str(), c.command.substr(5));
    EXPECT_EQ(confirm_activity(f.state, a.id, std::nullopt, false).error(),
              "Esta actividad no está esperando confirmación.");
  }
}

TEST(ConfirmActivity, RefusalsLeaveTheActivityWaitingAsItWas) {
  Fixture f;
  auto proposal = f.waiting(kAi, Action::exec("echo propuesto", "Saludar"));
  struct Case {
    const char* what;
    std::string edit;
    std::string error;
  };
  // The NUL case gives its length, 8, because the literal would otherwise end at the NUL and read
  // as a plain "echo a". In the last case the 5 characters of "echo " plus 3996 make 4001, one
  // over the limit.
  const Case cases[] = {
      {"blank", " \t ", "Escribe un comando."},
      {"edited into two lines", "echo a\necho b", "El comando propuesto ocupa varias líneas."},
      {"a carriage return", "echo a\recho b", "El comando propuesto ocupa varias líneas."},
      {"a terminal title sequence", "echo \x1b]0;x\x07",
       "El comando contiene caracteres no válidos."},
      {"a NUL", std::string("echo a\0b", 8), "El comando contiene caracteres no válidos."},
      {"a paragraph separator", "echo a\u2029b", "El comando contiene caracteres no válidos."},
      {"4001 characters", "echo " + std::string(3996, 'a'),
       "El comando es demasiado largo (máximo 4000 caracteres)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Trust is asked for as well, so a refusal that still set auto_run would show in the
    // comparison of the whole activity.
    auto r = confirm_activity(f.state, proposal.id, c.edit, true);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(f.get(proposal.id), proposal);
  }

  // Resolving hola first shows that the script can be found, so its refusal below comes from the
  // confirmation that was not stored with the activity.
  auto info = actions::resolve_script(f.work, "hola", "bash");
  ASSERT_TRUE(info) << info.error();
  const Activity nothing[] = {
      f.waiting(kAi, std::nullopt), f.waiting(kAi, Action::large_files(10, true)),
      f.waiting(kAi, Action::terminal()),
      f.waiting(activities::Origin::quick(), Action::run_script("hola")),  // no preview
  };
  for (const auto& a : nothing) {
    EXPECT_EQ(confirm_activity(f.state, a.id, "echo x", true).error(),
              "Esta actividad no tiene nada que confirmar.");
    EXPECT_EQ(f.get(a.id), a);
  }
  EXPECT_EQ(confirm_activity(f.state, "nada", std::nullopt, false).error(),
            "La actividad no existe.");
  // The script case above was confirmed with trust, and a refusal must not leave a trusted entry
  // behind.
  EXPECT_TRUE(f.state->settings->snapshot().trusted_scripts.empty());
}

TEST(ConfirmActivity, TrustRecordsAQuickScriptOnceAndOnlyMarksAnAiOne) {
  Fixture f;
  auto info = actions::resolve_script(f.work, "hola", "bash");
  ASSERT_TRUE(info) << info.error();
  // Already trusted under another spelling of the same folder.
  (void)f.state->settings->update([&](settings::Settings& s) {
    // The trailing slash makes the stored text differ from the working folder's while naming the
    // same folder. A plain text comparison would add a second entry, and the count of 1 below
    // would become 2.
    s.trusted_scripts.push_back({f.work.string() + "/", "hola"});
  });
  auto quick = f.waiting(activities::Origin::quick(), Action::run_script("hola"),
                         [&](Activity& a) { a.confirmation = *info; });
  ASSERT_TRUE(confirm_activity(f.state, quick.id, "rm -rf ~", true));
  auto done = f.finished(quick.id);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, ActivityStatus::Succeeded);
  EXPECT_FALSE(done->auto_run);
  EXPECT_EQ(f.state->settings->snapshot().trusted_scripts.size(), 1u);
  EXPECT_TRUE(fs::exists(f.local.dir.path() / "settings.json"));  // saved all the same

  auto ai = f.waiting(kAi, Action::run_script("hola"), [&](Activity& a) {
    a.confirmation = *info;
    a.dir = f.work.string();
  });
  (void)f.state->settings->update([](settings::Settings& s) { s.trusted_scripts.clear(); });
  // The list was emptied just before, so an entry found afterwards could only come from this
  // confirmation. For an AI task trust stays with the task as auto_run.
  ASSERT_TRUE(confirm_activity(f.state, ai.id, std::nullopt, true));
  EXPECT_TRUE(f.get(ai.id).auto_run);
  EXPECT_TRUE(f.state->settings->snapshot().trusted_scripts.empty());
  EXPECT_TRUE(f.finished(ai.id));
}

TEST(ConfirmActivity, OfTwoConfirmationsAtOnceOnlyTheFirstActs) {
  Fixture f;
  auto a = f.waiting(kAi, Action::exec("echo una-vez", "Una vez"));
  // Both threads target the same activity with no edit and no trust. Checking the waiting state
  // and leaving it must be one atomic step, or both could pass the check.
  auto one = std::async(std::launch::async, [&] { return confirm_activity(f.state, a.id, {}, 0); });
  auto two = std::async(std::launch::async, [&] { return confirm_activity(f.state, a.id, {}, 0); });
  auto r1 = one.get();
  auto r2 = two.get();
  // Unequal outcomes mean exactly one call succeeded; which thread wins is left open, so the error
  // is read from whichever lost.
  ASSERT_NE(r1.has_value(), r2.has_value());
  EXPECT_EQ((r1 ? r2 : r1).error(), "Esta actividad no está esperando confirmación.");
  ASSERT_TRUE(eventually(
      [&] {
        auto now = f.get(a.id);
        return !now.runs.empty() && !now.runs[0].running;
      },
      20s));
  EXPECT_EQ(f.get(a.id).runs.size(), 1u);
}

TEST(RerunActivity, ACancelledActivityRunsToTheEndWithItsRunsAndMessageKept) {
  Fixture f;
  std::ofstream(f.work / "a.bin") << std::string(2048, 'a');
  auto created = f.state->activities->create_activity(
      f.work.string(), activities::Origin::quick(), std::nullopt, Action::large_files(1, true),
      ActivityStatus::Cancelled, "Los 1 archivos más grandes");
  ASSERT_TRUE(created);
  // The message and the empty run are markers from before the re-run, so the checks at the end can
  // tell kept values from fresh ones.
  auto before = *f.state->activities->update_activity(created->id, [](Activity& a) {
    a.message = "Petición cancelada.";
    a.runs.push_back({});
    a.finished_at = 1;
  });
  // Left raised, this flag would make the new scan stop and close as cancelled, so an accepted
  // re-run has to lower it first.
  f.state->activities->activity_cancel_flag(before.id)->store(true);

  // A re-run may change the parameters of the action but not its type: large files to git status
  // is refused, 1 to 25 files is accepted below.
  EXPECT_EQ(rerun_activity(f.state, before.id, Action::git_status()).error(),
            "Ese bloque no se puede repetir así.");
  // A refused re-run leaves the cancel standing.
  EXPECT_TRUE(f.state->activities->activity_cancel_flag(before.id)->load());

  ASSERT_TRUE(rerun_activity(f.state, before.id, Action::large_files(25, false)));
  auto done = f.finished(before.id);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, ActivityStatus::Succeeded);
  EXPECT_EQ(done->title, "Los 25 archivos más grandes");
  EXPECT_TRUE(done->result);
  EXPECT_EQ(done->message, before.message);
  EXPECT_EQ(done->runs, before.runs);
  EXPECT_EQ(done->created_at, before.created_at);

  for (auto status : {ActivityStatus::Running, ActivityStatus::AwaitingConfirmation,
                      ActivityStatus::Interpreting}) {
    auto open = f.state->activities->create_activity(f.work.string(), activities::Origin::quick(),
                                                     std::nullopt, Action::large_files(1, true),
                                                     status, "Los 1 archivos más grandes");
    EXPECT_EQ(rerun_activity(f.state, open->id, Action::large_files(2, true)).error(),
              "Espera a que termine.");
    EXPECT_EQ(f.get(open->id), *open);
  }
}

}  // namespace
}  // namespace tevask::engine
