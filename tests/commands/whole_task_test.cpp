// Whole tasks through tevask-headless with real bash terminals and a scripted provider on
// loopback: a request is clarified, proposed, confirmed and run; a failed run is explained and
// its fix proposed, edited and run; an agent's tool call waits for approval. Every step as the
// page would meet it.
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
using test::finished;

constexpr const char* kKey = "clave-guardada-987654321";
constexpr const char* kVendorToken = "sk-ant-api03-abcdefghijkl";

class WholeTask : public test::AppFixture {
 protected:
  void SetUp() override {
    set_env("SHELL", "/usr/bin/bash");
    set_env("TEVASK_TEST_KEYSTORE", "memory");
    set_env("TEVASK_TEST_BASE_CLAUDE", fake.origin());
    seed_settings({{"onboardingDone", true}, {"aiAutonomy", "ask"}});
    work_ = folder("proyecto");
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

  // The first try fails at the provider; a retry runs the same task again on the stored text.
  fake.reply(500, R"({"error":{"message":"caído"}})");
  auto explained =
      app().ok("explain_failure",
               {{"id", failed_id}, {"run", 0}, {"provider", "claude"}, {"model", " claude-x "}});
  const std::string id = explained["id"];
  EXPECT_EQ(explained["status"], "interpreting");
  EXPECT_EQ(explained["title"], "Analizando el error");
  EXPECT_EQ(explained["session"], sid);
  EXPECT_EQ(explained["origin"]["model"], "claude-x");
  auto unexplained = wait_status(id, "failed");
  ASSERT_FALSE(unexplained.is_null());
  EXPECT_EQ(unexplained["title"], "No se pudo analizar el error");
  fake.script({claude_call("explicar_error", {{"explicacion", "La carpeta no existe."},
                                              {"comando_corregido", "ls /"},
                                              {"titulo", "Listar la raíz"}})});
  auto retried =
      app().ok("retry_activity", {{"id", id}, {"provider", "claude"}, {"model", "claude-x"}});
  EXPECT_EQ(retried["title"], "Analizando el error");

  // With autonomy "ask" the fix waits for the user.
  auto waiting = wait_status(id, "awaitingConfirmation");
  ASSERT_FALSE(waiting.is_null());
  EXPECT_EQ(waiting["action"]["command"], "ls /");
  EXPECT_EQ(waiting["title"], "Listar la raíz");
  EXPECT_EQ(waiting["message"], "La carpeta no existe.");
  // The provider never saw the stored key nor the vendor token.
  auto seen = fake.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].body, seen[1].body);
  EXPECT_EQ(seen[1].body.find(kKey), std::string::npos);
  EXPECT_EQ(seen[1].body.find(kVendorToken), std::string::npos);
  EXPECT_NE(seen[1].body.find("Código de salida: 2"), std::string::npos);

  // Edits that would type something else than they read are refused and change nothing.
  EXPECT_EQ(app().err("confirm_activity", {{"id", id}, {"command", "ls /\nrm -rf ~"}}),
            "El comando propuesto ocupa varias líneas.");
  EXPECT_FALSE(app().err("confirm_activity", {{"id", id}, {"command", "ls \x1b[2J"}}).empty());

  app().ok("confirm_activity", {{"id", id}, {"command", "  ls -d /tmp "}, {"trust", true}});
  auto ran = wait_activity(id, [](const Json& a) { return finished(a) && !a["runs"].empty(); });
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

TEST_F(WholeTask, ARequestIsClarifiedProposedConfirmedRunExplainedAndFixed) {
  app().ok("save_provider_key", {{"provider", "claude"}, {"key", kKey}});
  auto sid = open_session(work_);
  fake.script({claude_call("pedir_aclaracion", {{"pregunta", "¿Qué carpeta quieres listar?"}}),
               claude_call("proponer_comando", {{"titulo", "Listar"},
                                                {"comando", "ls /no-existe-tevask"},
                                                {"explicacion", "Lista la carpeta."}}),
               claude_call("tarea_terminada", {{"resumen", "La carpeta no existe."},
                                               {"evidencia", "ls terminó con el código 2"},
                                               {"completa", false}})});
  auto submitted = app().ok("submit_prompt", {{"folder", work_},
                                              {"prompt", "  lista la carpeta  "},
                                              {"provider", "claude"},
                                              {"model", "claude-x"},
                                              {"attach", nullptr},
                                              {"terminal", sid}});
  const std::string id = submitted["id"];
  EXPECT_EQ(submitted["status"], "interpreting");
  EXPECT_EQ(submitted["title"], "Interpretando tu petición");

  auto asked = wait_status(id, "needsClarification");
  ASSERT_FALSE(asked.is_null());
  EXPECT_EQ(asked["message"], "¿Qué carpeta quieres listar?");
  auto answered = app().ok("answer_clarification", {{"id", id},
                                                    {"answer", " la que no existe "},
                                                    {"provider", "claude"},
                                                    {"model", "claude-x"}});
  EXPECT_EQ(answered["status"], "interpreting");
  EXPECT_EQ(
      app().err("answer_clarification",
                {{"id", id}, {"answer", "otra"}, {"provider", "claude"}, {"model", "claude-x"}}),
      "Esta petición no está esperando una respuesta.");

  auto proposed = wait_status(id, "awaitingConfirmation");
  ASSERT_FALSE(proposed.is_null());
  EXPECT_EQ(proposed["action"]["command"], "ls /no-existe-tevask");
  EXPECT_EQ(app().err("confirm_activity", {{"id", id}, {"command", "ls\u2028rm -rf ~"}}),
            "El comando contiene caracteres no válidos.");
  app().ok("confirm_activity",
           {{"id", id}, {"command", "ls /no-existe-tevask-2"}, {"trust", true}});
  // The run's end hands the task back to the model, which ends it.
  auto ended = wait_activity(
      id, [](const Json& a) { return finished(a) && a["status"] != "needsClarification"; });
  ASSERT_FALSE(ended.is_null());
  ASSERT_EQ(ended["runs"].size(), 1u);
  EXPECT_EQ(ended["runs"][0]["command"], "ls /no-existe-tevask-2");
  EXPECT_EQ(ended["runs"][0]["exitCode"], 2);
  EXPECT_TRUE(ended.value("autoRun", false));  // trusted: later proposals of this task run

  fake.script({claude_call("explicar_error", {{"explicacion", "Esa carpeta no existe."},
                                              {"comando_corregido", "ls /"},
                                              {"titulo", "Listar la raíz"}})});
  auto explained = app().ok(
      "explain_failure", {{"id", id}, {"run", 0}, {"provider", "claude"}, {"model", "claude-x"}});
  auto fix = wait_status(explained["id"], "awaitingConfirmation");
  ASSERT_FALSE(fix.is_null());
  EXPECT_EQ(fix["action"]["command"], "ls /");
  EXPECT_EQ(fix["message"], "Esa carpeta no existe.");

  // What the provider was sent along the way: the answer to its question, then the failed run.
  auto seen = fake.seen();
  ASSERT_GE(seen.size(), 4u);
  EXPECT_NE(seen[1].body.find("la que no existe"), std::string::npos);
  EXPECT_NE(seen.back().body.find("Comando: ls /no-existe-tevask-2"), std::string::npos);
  for (const auto& r : seen) EXPECT_EQ(r.body.find(kKey), std::string::npos);
  EXPECT_EQ(app().close(), 0);
}

TEST_F(WholeTask, AnAgentToolWaitsForApprovalAndASettingsChangeTurnsItIntoADenial) {
  app().ok("save_provider_key", {{"provider", "claude"}, {"key", kKey}});
  fake.script({claude_call("crear_archivo", {{"ruta", "nota.txt"}, {"contenido", "hola"}}),
               claude_call("crear_archivo", {{"ruta", "otra.txt"}, {"contenido", "x"}}),
               claude_call("tarea_terminada", {{"resumen", "Hecho."},
                                               {"evidencia", "nota.txt creada"},
                                               {"completa", false}})});
  auto submitted = app().ok("submit_prompt", {{"folder", work_},
                                              {"prompt", "crea una nota"},
                                              {"provider", "claude"},
                                              {"model", "claude-x"},
                                              {"attach", nullptr},
                                              {"terminal", nullptr}});
  const std::string id = submitted["id"];
  auto pending_named = [&](const std::string& file) {
    return wait_activity(id, [&](const Json& a) {
      return a["status"] == "awaitingConfirmation" && a["agent"].contains("pending") &&
             a["agent"]["pending"]["args"].value("ruta", "") == file;
    });
  };
  auto waiting = pending_named("nota.txt");
  ASSERT_FALSE(waiting.is_null());
  EXPECT_EQ(waiting["title"], "Revisa la operación");
  Json proposal = waiting["agent"]["pending"];
  // The page sends the members in another order: still the same proposal.
  Json sent = proposal;
  sent["args"] = Json::object();
  sent["args"]["contenido"] = "hola";
  sent["args"]["ruta"] = "nota.txt";
  EXPECT_EQ(app().ok("approve_agent", {{"id", id}, {"allow", true}, {"proposal", sent}}),
            Json(nullptr));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(work_) / "nota.txt"));
  EXPECT_EQ(app().err("approve_agent", {{"id", id}, {"allow", true}, {"proposal", sent}}),
            "Esta autorización ha caducado.");

  auto second = pending_named("otra.txt");
  ASSERT_FALSE(second.is_null());
  app().ok("set_ai_read_access", {{"access", "never"}});
  EXPECT_EQ(app().ok("approve_agent",
                     {{"id", id}, {"allow", true}, {"proposal", second["agent"]["pending"]}}),
            Json(nullptr));
  auto ended = wait_activity(id, finished);
  ASSERT_FALSE(ended.is_null());
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(work_) / "otra.txt"));
  ASSERT_EQ(ended["reads"].size(), 2u);
  EXPECT_EQ(ended["reads"][0]["allowed"], true);
  EXPECT_EQ(ended["reads"][1]["allowed"], false);
  EXPECT_EQ(ended["reads"][1]["observation"],
            "Error: Permiso denegado. No intentes la misma operación por otra vía.");
  EXPECT_EQ(app().close(), 0);
}

}  // namespace
}  // namespace tevask
