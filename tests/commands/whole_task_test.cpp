// Whole tasks through tevask-headless with real bash terminals and a scripted provider on
// loopback: a command fails, the AI explains it and proposes a fix, the user edits and confirms
// the fix and it runs; every step as the page would meet it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "commands/app_fixture.hpp"
#include "support/fake_provider.hpp"
#include "support/provider_replies.hpp"

namespace tevask {
namespace {

using test::claude_call;

constexpr const char* kKey = "clave-guardada-987654321";
constexpr const char* kVendorToken = "sk-ant-api03-abcdefghijkl";

bool finished(const Json& a) {
  auto s = a["status"].get<std::string>();
  return s != "running" && s != "interpreting" && s != "awaitingConfirmation";
}

class WholeTask : public test::AppFixture {
 protected:
  void SetUp() override {
    set_env("SHELL", "/usr/bin/bash");
    set_env("TEVASK_TEST_KEYSTORE", "memory");
    set_env("TEVASK_TEST_BASE_CLAUDE", fake.origin());
    seed_settings({{"onboardingDone", true}, {"aiAutonomy", "ask"}});
    work_ = folder("proyecto");
  }

  std::string open_session(const std::string& dir) {
    auto session = app().ok("open_session", {{"folder", dir}});
    auto id = session["id"].get<std::string>();
    EXPECT_FALSE(app()
                     .wait_for([&](const Json& l) {
                       return l.value("event", "") == "tevask://activity" &&
                              l["payload"]["kind"] == "session" &&
                              l["payload"]["session"]["id"] == id &&
                              l["payload"]["session"]["tracked"] == true;
                     })
                     .is_null());
    return id;
  }
  // The newest published state of the activity that satisfies `match`.
  Json wait_activity(const std::string& id, const std::function<bool(const Json&)>& match) {
    auto line = app().wait_for([&](const Json& l) {
      if (l.value("event", "") != "tevask://activity") return false;
      const auto& p = l["payload"];
      return p["kind"] == "snapshot" && p["activity"]["id"] == id && match(p["activity"]);
    });
    return line.is_null() ? line : line["payload"]["activity"];
  }
  Json wait_status(const std::string& id, const std::string& status) {
    return wait_activity(id, [&](const Json& a) { return a["status"] == status; });
  }

  test::FakeProvider fake;
  std::string work_;
};

TEST_F(WholeTask, AFailedRunIsExplainedAndItsEditedFixRuns) {
  app().ok("save_provider_key", {{"provider", "claude"}, {"key", kKey}});
  auto sid = open_session(work_);
  const std::string failing =
      std::string("echo ") + kVendorToken + " " + kKey + "; ls /no-existe-tevask";
  auto started = app().ok("start_action", {{"folder", work_},
                                           {"action", {{"type", "exec"}, {"command", failing}}},
                                           {"target", {{"type", "session"}, {"id", sid}}}});
  const std::string failed_id = started["id"];
  auto failed = wait_activity(failed_id, finished);
  ASSERT_FALSE(failed.is_null());
  ASSERT_EQ(failed["runs"].size(), 1u);
  EXPECT_EQ(failed["runs"][0]["exitCode"], 2);

  // Refused before anything is created, in the order of the checks.
  EXPECT_EQ(app().err("explain_failure",
                      {{"id", failed_id}, {"run", 1}, {"provider", "claude"}, {"model", "m"}}),
            "Ese comando ya no está en el bloque.");
  EXPECT_EQ(app().err("explain_failure",
                      {{"id", failed_id}, {"run", 0}, {"provider", "claude"}, {"model", "a b"}}),
            "Ese identificador de modelo no es válido.");
  EXPECT_FALSE(app()
                   .err("explain_failure",
                        {{"id", failed_id}, {"run", "0"}, {"provider", "claude"}, {"model", "m"}})
                   .empty());

  fake.script({claude_call("explicar_error", {{"explicacion", "La carpeta no existe."},
                                              {"comando_corregido", "ls /"},
                                              {"titulo", "Listar la raíz"}})});
  auto explained =
      app().ok("explain_failure",
               {{"id", failed_id}, {"run", 0}, {"provider", "claude"}, {"model", " claude-x "}});
  const std::string id = explained["id"];
  EXPECT_EQ(explained["status"], "interpreting");
  EXPECT_EQ(explained["title"], "Analizando el error");
  EXPECT_EQ(explained["session"], sid);
  EXPECT_EQ(explained["origin"]["model"], "claude-x");

  // With autonomy "ask" the fix waits for the user.
  auto waiting = wait_status(id, "awaitingConfirmation");
  ASSERT_FALSE(waiting.is_null());
  EXPECT_EQ(waiting["action"]["command"], "ls /");
  EXPECT_EQ(waiting["title"], "Listar la raíz");
  EXPECT_EQ(waiting["message"], "La carpeta no existe.");
  // The provider never saw the stored key nor the vendor token.
  auto seen = fake.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body.find(kKey), std::string::npos);
  EXPECT_EQ(seen[0].body.find(kVendorToken), std::string::npos);
  EXPECT_NE(seen[0].body.find("Código de salida: 2"), std::string::npos);

  // Edits that would type something else than they read are refused and change nothing.
  EXPECT_EQ(app().err("confirm_activity", {{"id", id}, {"command", "ls /\nrm -rf ~"}}),
            "El comando propuesto ocupa varias líneas.");
  EXPECT_FALSE(app().err("confirm_activity", {{"id", id}, {"command", "ls \x1b[2J"}}).empty());

  app().ok("confirm_activity", {{"id", id}, {"command", "  ls -d /tmp "}, {"trust", true}});
  auto ran = wait_activity(id, finished);
  ASSERT_FALSE(ran.is_null());
  EXPECT_EQ(ran["status"], "succeeded");
  ASSERT_EQ(ran["runs"].size(), 1u);
  EXPECT_EQ(ran["runs"][0]["command"], "ls -d /tmp");
  EXPECT_EQ(ran["runs"][0]["output"], "/tmp");
  EXPECT_FALSE(ran.value("autoRun", false));  // trust never carries over from an explanation
  EXPECT_EQ(app().err("confirm_activity", {{"id", id}}),
            "Esta actividad no está esperando confirmación.");
  EXPECT_EQ(app().err("explain_failure",
                      {{"id", id}, {"run", 0}, {"provider", "claude"}, {"model", "claude-x"}}),
            "Ese comando no ha fallado.");
  EXPECT_EQ(app().close(), 0);
}

}  // namespace
}  // namespace tevask
