// The engine's page commands in-process: a dispatcher with the engine's commands over an app
// state whose AI providers are one scripted fake on loopback, keys kept in memory and typed
// commands recorded instead of run.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "activities/sample.hpp"
#include "app/state.hpp"
#include "commands/dispatcher.hpp"
#include "commands/engine.hpp"
#include "engine/agent/dispatch.hpp"
#include "engine/agent/step.hpp"
#include "engine/engine.hpp"
#include "engine/scripted_ai_state.hpp"
#include "secrets/key_store.hpp"
#include "support/eventually.hpp"
#include "support/fake_provider.hpp"
#include "support/provider_replies.hpp"
#include "support/recording_host.hpp"
#include "support/temp_dir.hpp"

namespace tevask::test {

class EngineCommands : public ::testing::Test {
 protected:
  using Activity = activities::Activity;
  using ActivityStatus = activities::ActivityStatus;

  void SetUp() override {
    give_scripted_ai(*state, sink, fake);
    folder = (tmp.path() / "proyecto").string();
    std::filesystem::create_directories(folder);
    engine::set_typed_command_starter(
        [this](AppState&, const std::string& id, const activities::Action& action) {
          std::lock_guard lock(mutex);
          typed.emplace_back(id, action.command);
        });
    commands::register_engine(dispatcher);
    dispatcher.set_state(state);
    holders = state.use_count();
  }
  void TearDown() override {
    // Steps still queued or running must stop before the hook they call goes: each holds the
    // state until it ends, and ends at its cancel flag.
    for (const auto& a : state->activities->list_activities())
      (void)state->activities->activity_cancel_flag(a.id)->exchange(true);
    EXPECT_TRUE(eventually([&] { return state.use_count() <= holders; }));
    engine::set_typed_command_starter({});
  }

  // The command's answer, as the page would get it.
  Result<Json> call(const std::string& cmd, Json args) {
    auto answer = std::make_shared<std::promise<Result<Json>>>();
    auto future = answer->get_future();
    host::Call c{cmd, std::move(args),
                 host::Responder([answer](Result<Json> r) { answer->set_value(std::move(r)); })};
    EXPECT_TRUE(dispatcher.dispatch(std::move(c)));
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << cmd << " never answered";
      return fail("no answer");
    }
    return future.get();
  }

  void settings(const std::function<void(settings::Settings&)>& change) {
    (void)state->settings->update(change);
  }
  std::string make(ActivityStatus status, const std::function<void(Activity&)>& setup = {},
                   activities::Origin origin = activities::Origin::ai(ai::Provider::Local,
                                                                      "modelo")) {
    auto id =
        state->activities
            ->create_activity(folder, std::move(origin), "haz algo", std::nullopt, status, "t")
            .value()
            .id;
    if (setup) (void)state->activities->with_activity(id, setup);
    return id;
  }
  Activity get(const std::string& id) { return *state->activities->get_activity(id); }
  // Later steps run on threads of their own: waits until the activity is where the test
  // expects it.
  Activity settle(const std::string& id, const std::function<bool(const Activity&)>& done) {
    std::optional<Activity> seen;
    if (eventually([&] {
          seen = state->activities->get_activity(id);
          return seen && done(*seen);
        }))
      return *seen;
    ADD_FAILURE() << "the activity never settled";
    return get(id);
  }
  static bool finished(const Activity& a) { return !activities::is_active(a.status); }
  // Every task started in the background has ended: each holds the state while it lives, from
  // the moment it is spawned.
  bool background_done() {
    return eventually([&] { return state.use_count() <= holders; });
  }
  std::vector<std::pair<std::string, std::string>> typed_commands() {
    std::lock_guard lock(mutex);
    return typed;
  }

  FakeProvider fake;
  TempDir tmp;
  std::string folder;
  std::shared_ptr<activities::sample::RecordingSink> sink =
      std::make_shared<activities::sample::RecordingSink>();
  std::shared_ptr<AppState> state = std::make_shared<AppState>();
  long holders = 0;  // of the state once set up: the fixture and the dispatcher
  RecordingHost host;
  Dispatcher dispatcher{host};
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> typed;
};

}  // namespace tevask::test
