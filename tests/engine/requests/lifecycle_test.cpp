// Cancelling an activity whose state moved on after the copy the decision was made from, and a
// running one with nothing left to interrupt; with a real shell in the test process.
#include "engine/requests/lifecycle.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "sessions/control.hpp"
#include "sessions/state.hpp"

namespace tevask::engine {
namespace {

using activities::Action;
using activities::Activity;
using activities::ActivityStatus;
using activities::Origin;
using sessions::testing::eventually;

class Cancel : public ::testing::Test {
 protected:
  std::string make(ActivityStatus status, std::optional<Action> action = std::nullopt) {
    return store()
        .create_activity(folder, Origin::ai(ai::Provider::Local, "m"), "pide", std::move(action),
                         status, "Interpretando tu petición")
        .value()
        .id;
  }
  activities::ActivityStore& store() { return *local.state->activities; }
  Activity get(const std::string& id) { return store().get_activity(id).value(); }
  void set(const std::string& id, const std::function<void(Activity&)>& change) {
    ASSERT_TRUE(store().update_activity(id, change));
  }
  // A live session whose shell sits at its prompt.
  std::shared_ptr<term::Terminal> session() {
    auto opened = sessions::open_session(local.state, folder, std::nullopt);
    EXPECT_TRUE(opened) << opened.error();
    session_id = opened->id;
    auto terminal = local.state->terminals->get(session_id).value();
    EXPECT_TRUE(eventually([&] { return terminal->status().at_prompt; }, std::chrono::seconds(10)));
    return terminal;
  }

  sessions::testing::LocalState local;
  std::string folder = local.dir.path().string();
  std::string session_id;
};

// The agent step proposed a command between the copy and the change: it is declined, never
// marked cancelled.
TEST_F(Cancel, AProposalMadeMeanwhileIsDeclined) {
  auto id = make(ActivityStatus::Interpreting);
  auto seen = get(id);
  set(id, [](Activity& a) {
    a.status = ActivityStatus::AwaitingConfirmation;
    a.agent.pending = activities::Proposal{"crear_archivo", Json::object(), "/tmp"};
  });
  ASSERT_TRUE(cancel_seen_activity(*local.state, seen));
  auto a = get(id);
  EXPECT_EQ(a.status, ActivityStatus::Declined);
  EXPECT_EQ(a.message, "No se ha ejecutado nada.");
  EXPECT_FALSE(a.agent.pending);
  EXPECT_TRUE(a.finished_at);
}

// The step started its command meanwhile: the command gets its Ctrl+C and the activity stays
// running until the shell reports the end.
TEST_F(Cancel, ACommandStartedMeanwhileIsInterrupted) {
  auto terminal = session();
  auto id = make(ActivityStatus::Interpreting);
  auto seen = get(id);
  set(id, [](Activity& a) { a.status = ActivityStatus::Running; });
  local.state->sessions->set_session_busy(session_id, id);
  std::atomic<bool> no{false};
  ASSERT_TRUE(terminal->run_lines("sleep 30", no));
  // The shell runs it once the command has the terminal.
  ASSERT_TRUE(eventually([&] {
    auto group = terminal->foreground_group();
    return group && terminal->pid && *group != static_cast<pid_t>(*terminal->pid);
  }));

  ASSERT_TRUE(cancel_seen_activity(*local.state, seen));
  auto a = get(id);
  EXPECT_EQ(a.status, ActivityStatus::Running);
  EXPECT_FALSE(a.message);
  EXPECT_TRUE(store().activity_cancel_flag(id)->load());
  EXPECT_EQ(local.state->sessions->session_of_activity(id), session_id);
  EXPECT_TRUE(eventually([&] { return terminal->status().at_prompt; }))
      << "the sleep was interrupted";
}

TEST_F(Cancel, AnActivityThatEndedMeanwhileKeepsItsOutcome) {
  auto id = make(ActivityStatus::Interpreting);
  auto seen = get(id);
  set(id, [](Activity& a) {
    a.status = ActivityStatus::Succeeded;
    a.message = "Hecho.";
  });
  auto before = get(id);
  ASSERT_TRUE(cancel_seen_activity(*local.state, seen));
  EXPECT_EQ(get(id), before);
}

TEST_F(Cancel, NothingToInterruptEndsItHereWithItsMessage) {
  auto terminal = session();
  auto id = make(ActivityStatus::Running);
  set(id, [](Activity& a) { a.message = "Sigue."; });
  local.state->sessions->set_session_busy(session_id, id);
  ASSERT_TRUE(cancel_activity_run(*local.state, id));
  auto a = get(id);
  EXPECT_EQ(a.status, ActivityStatus::Cancelled);
  EXPECT_EQ(a.message, "Sigue.");
  EXPECT_TRUE(a.finished_at);
  EXPECT_FALSE(local.state->sessions->session_of_activity(id)) << "the busy mark is cleared";
}

// The built-in actions watch the flag and end their activity themselves.
TEST_F(Cancel, ABuiltInActionIsOnlyFlagged) {
  for (auto action :
       {Action::large_files(10, false), Action::git_status(), Action::list_scripts()}) {
    auto id = make(ActivityStatus::Running, action);
    ASSERT_TRUE(cancel_activity_run(*local.state, id));
    EXPECT_EQ(get(id).status, ActivityStatus::Running);
    EXPECT_TRUE(store().activity_cancel_flag(id)->load());
  }
  auto typed = make(ActivityStatus::Running, Action::exec("ls", ""));
  ASSERT_TRUE(cancel_activity_run(*local.state, typed));
  EXPECT_EQ(get(typed).status, ActivityStatus::Cancelled) << "no session runs it";
}

}  // namespace
}  // namespace tevask::engine
