#include "commands/engine.hpp"

#include <gtest/gtest.h>

#include <future>

#include "activities/sample.hpp"
#include "app/state.hpp"
#include "commands/app_fixture.hpp"
#include "support/fake_provider.hpp"
#include "support/provider_replies.hpp"
#include "support/recording_host.hpp"

namespace tevask {
namespace {

using activities::ActivityStatus;
using activities::Origin;

class ControlAgent : public ::testing::Test {
 protected:
  void SetUp() override {
    commands::register_engine(dispatcher);
    state->activities =
        std::make_unique<activities::ActivityStore>(std::make_shared<activities::EventHub>(
            std::make_shared<activities::sample::RecordingSink>()));
    dispatcher.set_state(state);
  }
  std::string make(Origin origin, ActivityStatus status) {
    return state->activities
        ->create_activity("/tmp", std::move(origin), "haz algo", std::nullopt, status, "t")
        .value()
        .id;
  }
  Result<Json> control(const std::string& id, bool paused, std::string change) {
    Result<Json> answer = fail("no answer");
    host::Call call{"control_agent", Json{{"id", id}, {"paused", paused}, {"change", change}},
                    host::Responder([&](Result<Json> r) { answer = std::move(r); })};
    EXPECT_TRUE(dispatcher.dispatch(std::move(call)));
    return answer;  // inline: answered before dispatch returns
  }

  test::RecordingHost shell;
  Dispatcher dispatcher{shell};
  std::shared_ptr<AppState> state = std::make_shared<AppState>();
};

TEST_F(ControlAgent, PausesResumesAndTakesCorrections) {
  auto id = make(Origin::ai(activities::Provider::Claude, "m"), ActivityStatus::Running);
  EXPECT_EQ(control(id, true, "  usa pnpm  "), Json(nullptr));
  auto a = *state->activities->get_activity(id);
  EXPECT_TRUE(a.agent.paused);
  EXPECT_EQ(a.agent.changes, std::vector<std::string>{"usa pnpm"});
  EXPECT_EQ(a.agent.revision, 1u);

  EXPECT_EQ(control(id, false, "   "), Json(nullptr));  // a blank change only resumes
  a = *state->activities->get_activity(id);
  EXPECT_FALSE(a.agent.paused);
  EXPECT_EQ(a.agent.revision, 1u);

  EXPECT_EQ(control(id, true, std::string(8001, 'x')),
            fail("Demasiadas correcciones en esta tarea."));
  EXPECT_FALSE(state->activities->get_activity(id)->agent.paused);  // nothing changed
  for (int i = 1; i < 12; ++i) ASSERT_EQ(control(id, false, "c"), Json(nullptr));
  EXPECT_EQ(control(id, false, "una más"), fail("Demasiadas correcciones en esta tarea."));
}

TEST_F(ControlAgent, RefusesWhatIsNotARunningTask) {
  struct Case {
    const char* what;
    Origin origin;
    ActivityStatus status;
  };
  const Case cases[] = {
      {"a quick action", Origin::quick(), ActivityStatus::Running},
      {"waiting for a confirmation", Origin::ai(activities::Provider::Gemini, "m"),
       ActivityStatus::AwaitingConfirmation},
      {"finished", Origin::ai(activities::Provider::Gemini, "m"), ActivityStatus::Succeeded},
  };
  for (const auto& c : cases)
    EXPECT_EQ(control(make(c.origin, c.status), true, ""), fail("La tarea ya no está en marcha."))
        << c.what;
  EXPECT_EQ(control("no-such-id", true, ""), fail("La actividad no existe."));
}

}  // namespace
}  // namespace tevask

namespace tevask {
namespace {

// The model calls of the engine as the page makes them, through the headless app.
class ModelCommands : public test::AppFixture {
 protected:
  void SetUp() override {
    set_env("TEVASK_TEST_KEYSTORE", "memory");
    set_env("TEVASK_TEST_BASE_CLAUDE", fake.origin());
    seed_settings({{"onboardingDone", true}});
  }
  static std::string asked_code(const test::SeenRequest& r) {
    const std::string user = r.json()["messages"][0]["content"];
    return user.substr(user.size() - 9, 8);
  }
  test::FakeProvider fake;
};

TEST_F(ModelCommands, ProbeAndGenerationAnswerThePage) {
  app().ok("save_provider_key", {{"provider", "claude"}, {"key", "clave-guardada-987654321"}});
  Json probe = {{"provider", "claude"}, {"model", "claude-x"}, {"key", nullptr}};
  fake.respond([](const test::SeenRequest& r) {
    return test::claude_call("comprobar", {{"codigo", asked_code(r)}});
  });
  EXPECT_EQ(app().ok("probe_agent", probe), Json(nullptr));
  fake.respond([](const test::SeenRequest&) {
    return test::claude_call("comprobar", {{"codigo", "00000000"}});
  });
  EXPECT_EQ(app().err("probe_agent", probe),
            "El modelo no devolvió la llamada de herramienta esperada.");
  probe["model"] = "../x";
  EXPECT_EQ(app().err("probe_agent", probe), "Modelo no válido.");

  fake.respond({});
  fake.script({test::claude_call(
      "proponer_comando", {{"titulo", "Ver"}, {"comando", "ls -la"}, {"explicacion", "Lista."}})});
  auto generated = app().ok("generate_command", {{"provider", "claude"},
                                                 {"model", "claude-x"},
                                                 {"description", "lista todo"},
                                                 {"folder", nullptr}});
  EXPECT_EQ(generated, (Json{{"kind", "command"},
                             {"title", "Ver"},
                             {"command", "ls -la"},
                             {"explanation", "Lista."},
                             {"destructive", false},
                             {"provider", "claude"},
                             {"model", "claude-x"}}));
  // Nothing is stored: no activity and no setting came of it.
  EXPECT_TRUE(app().ok("get_app_state")["activities"].empty());
  EXPECT_EQ(app().close(), 0);
}

}  // namespace
}  // namespace tevask
