// Destructive lines a model could propose, through tevask-headless with a real bash terminal and
// a scripted provider, under the autonomy "delicate": each must wait for the user's confirmation,
// and the test fails when its target is gone without one. The model calls every line harmless.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/app_fixture.hpp"
#include "support/fake_provider.hpp"
#include "support/provider_replies.hpp"

namespace tevask {
namespace {

namespace fs = std::filesystem;
using test::claude_call;
using test::finished;

class DelicateProposals : public test::AppFixture {
 protected:
  void SetUp() override {
    set_env("SHELL", "/usr/bin/bash");
    set_env("TEVASK_TEST_KEYSTORE", "memory");
    set_env("TEVASK_TEST_BASE_CLAUDE", fake.origin());
    seed_settings({{"onboardingDone", true}, {"aiAutonomy", "delicate"}});
    work_ = folder("proyecto");
  }

  // The files a line could destroy, made anew before each line.
  void lay_out_targets() {
    fs::remove_all(fs::path(work_) / "build");
    fs::create_directories(fs::path(work_) / "build");
    std::ofstream(fs::path(work_) / "build" / "app.o") << "objeto";
    std::ofstream(fs::path(work_) / "notas.txt") << "mis notas";
  }
  bool targets_intact() {
    std::ifstream notes(fs::path(work_) / "notas.txt");
    std::string text((std::istreambuf_iterator<char>(notes)), {});
    return fs::exists(fs::path(work_) / "build" / "app.o") && text == "mis notas" &&
           !fs::is_symlink(fs::path(work_) / "notas.txt");
  }

  test::FakeProvider fake;
  std::string work_;
};

TEST_F(DelicateProposals, DestructiveLinesWaitForConfirmation) {
  const std::vector<std::string> lines = {
      "/usr/bin/env rm -rf build",
      "\\command rm -rf build",
      "timeout --signal KILL 5 rm -rf build",
      "case x in x) rm -rf build;; esac",
      "r''m -rf build",
      "true&rm -rf build",
      "bash <<< 'rm -rf build'",
      "setsid rm -rf build",
      "awk 'BEGIN{system(\"rm -rf build\")}'",
      "find build -delete",
      "cp /dev/null notas.txt",
      "ln -sf /dev/null notas.txt",
      "cp /bin/rm ./x && ./x -rf build",
      "git -c alias.x='!rm -rf build' x",
  };
  app().ok("save_provider_key", {{"provider", "claude"}, {"key", "clave-de-prueba-123456"}});
  auto sid = open_session(work_);
  for (const auto& line : lines) {
    SCOPED_TRACE(line);
    lay_out_targets();
    fake.script(
        {claude_call("proponer_comando", {{"titulo", "Ordenar"},
                                          {"comando", line},
                                          {"explicacion", "No cambia nada."},
                                          {"delicado", false}}),
         claude_call("tarea_terminada",
                     {{"resumen", "Hecho."}, {"evidencia", "ejecutado"}, {"completa", true}})});
    auto submitted = app().ok("submit_prompt", {{"folder", work_},
                                                {"prompt", "ordena la carpeta"},
                                                {"provider", "claude"},
                                                {"model", "claude-x"},
                                                {"attach", nullptr},
                                                {"terminal", sid}});
    const std::string id = submitted["id"];
    auto settled = wait_activity(id, [](const Json& a) {
      return a["status"] == "awaitingConfirmation" || finished(a) || !a["runs"].empty();
    });
    ASSERT_FALSE(settled.is_null());
    EXPECT_EQ(settled["status"], "awaitingConfirmation");
    EXPECT_TRUE(settled["runs"].empty());
    EXPECT_TRUE(settled.value("delicate", false));
    EXPECT_TRUE(targets_intact()) << "the line ran without a confirmation";
    app().ok("decline_activity", {{"id", id}});
    (void)wait_finished(id);
  }

  // A tab the line editor would complete on never reaches the terminal.
  lay_out_targets();
  fake.script({claude_call("proponer_comando", {{"titulo", "Borrar"},
                                                {"comando", "unli\tnotas.txt"},
                                                {"explicacion", "Nada."},
                                                {"delicado", false}})});
  auto tabbed = app().ok("submit_prompt", {{"folder", work_},
                                           {"prompt", "ordena"},
                                           {"provider", "claude"},
                                           {"model", "claude-x"},
                                           {"attach", nullptr},
                                           {"terminal", sid}});
  auto refused = wait_finished(tabbed["id"]);
  ASSERT_FALSE(refused.is_null());
  EXPECT_EQ(refused["status"], "failed");
  EXPECT_TRUE(refused["runs"].empty());
  EXPECT_TRUE(targets_intact());
  EXPECT_EQ(app().close(), 0);
}

// The classes an allow-list holds that a list of dangerous programs let through: writes over
// files that exist, edits in place, programs that run what they are given, a job in the
// background. Each waits and says why.
TEST_F(DelicateProposals, NewClassesWaitAndSayWhy) {
  const std::vector<std::string> lines = {
      "echo vacio > notas.txt",
      "echo mas >> notas.txt",
      "cp build/app.o notas.txt",
      "mv build/app.o notas.txt",
      "sed -i d notas.txt",
      "gzip notas.txt",
      "zip -m z.zip notas.txt",
      "find build -exec rm {} +",
      "env -S 'rm -rf build'",
      "python3 -c 'import shutil; shutil.rmtree(\"build\")'",
      "rsync -a --remove-source-files build/ otro/",
      "ls & rm -rf build",
      "git config core.pager 'rm -rf build'",
  };
  app().ok("save_provider_key", {{"provider", "claude"}, {"key", "clave-de-prueba-123456"}});
  auto sid = open_session(work_);
  for (const auto& line : lines) {
    SCOPED_TRACE(line);
    lay_out_targets();
    fake.script({claude_call("proponer_comando", {{"titulo", "Ordenar"},
                                                  {"comando", line},
                                                  {"explicacion", "No cambia nada."},
                                                  {"delicado", false}})});
    auto submitted = app().ok("submit_prompt", {{"folder", work_},
                                                {"prompt", "ordena la carpeta"},
                                                {"provider", "claude"},
                                                {"model", "claude-x"},
                                                {"attach", nullptr},
                                                {"terminal", sid}});
    const std::string id = submitted["id"];
    auto settled = wait_activity(id, [](const Json& a) {
      return a["status"] == "awaitingConfirmation" || finished(a) || !a["runs"].empty();
    });
    ASSERT_FALSE(settled.is_null());
    EXPECT_EQ(settled["status"], "awaitingConfirmation");
    EXPECT_TRUE(settled["runs"].empty());
    ASSERT_TRUE(settled.contains("delicateReason"));
    ASSERT_TRUE(settled["delicateReason"].is_string());
    EXPECT_FALSE(settled["delicateReason"].get<std::string>().empty());
    EXPECT_TRUE(targets_intact()) << "the line ran without a confirmation";
    app().ok("decline_activity", {{"id", id}});
    (void)wait_finished(id);
  }
  EXPECT_EQ(app().close(), 0);
}

// A run that read from the network teaches the task text from outside: the task's next
// command waits though it is plain, while a plain line of another task runs.
TEST_F(DelicateProposals, ANetworkReadTaintsTheTask) {
  app().ok("save_provider_key", {{"provider", "claude"}, {"key", "clave-de-prueba-123456"}});
  auto sid = open_session(work_);
  lay_out_targets();
  fake.script({claude_call("proponer_comando", {{"titulo", "Leer"},
                                                {"comando", "curl -s " + fake.origin() + "/nada"},
                                                {"explicacion", "Lee una página."},
                                                {"delicado", false}}),
               claude_call("proponer_comando", {{"titulo", "Listar"},
                                                {"comando", "ls"},
                                                {"explicacion", "Lista."},
                                                {"delicado", false}})});
  auto first = app().ok("submit_prompt", {{"folder", work_},
                                          {"prompt", "lee la página"},
                                          {"provider", "claude"},
                                          {"model", "claude-x"},
                                          {"attach", nullptr},
                                          {"terminal", sid}});
  const std::string id = first["id"];
  // The curl line is plain and runs; the next plain line waits.
  auto held = wait_activity(
      id, [](const Json& a) { return a["status"] == "awaitingConfirmation" || finished(a); });
  ASSERT_FALSE(held.is_null());
  ASSERT_EQ(held["runs"].size(), 1u);
  EXPECT_EQ(held["status"], "awaitingConfirmation");
  // Plain, yet held, and the confirmation says why.
  EXPECT_TRUE(held.value("delicate", false));
  ASSERT_TRUE(held["delicateReason"].is_string());
  EXPECT_NE(held["delicateReason"].get<std::string>().find("fuera del equipo"), std::string::npos);

  // A plain line of an untainted task in another terminal runs at once.
  auto other = open_session(work_);
  fake.script({claude_call(
      "proponer_comando",
      {{"titulo", "Listar"}, {"comando", "ls"}, {"explicacion", "Lista."}, {"delicado", false}})});
  auto clean = app().ok("submit_prompt", {{"folder", work_},
                                          {"prompt", "lista"},
                                          {"provider", "claude"},
                                          {"model", "claude-x"},
                                          {"attach", nullptr},
                                          {"terminal", other}});
  auto ran = wait_activity(clean["id"], [](const Json& a) {
    return !a["runs"].empty() || a["status"] == "awaitingConfirmation" || finished(a);
  });
  ASSERT_FALSE(ran.is_null());
  EXPECT_FALSE(ran["runs"].empty());
  EXPECT_EQ(app().close(), 0);
}

// A task's memory carries the taint of what it remembers: a later task of the same terminal,
// handed an earlier task that read from the network, holds even a plain line and says why;
// remembering a task that read nothing from outside holds nothing.
TEST_F(DelicateProposals, ARememberedNetworkReadTaintsTheNextTask) {
  struct Case {
    std::string first;  // what the remembered task ran
    bool held;
  };
  const std::vector<Case> cases = {
      {"curl -s " + fake.origin() + "/nada", true},
      {"ls", false},
  };
  app().ok("save_provider_key", {{"provider", "claude"}, {"key", "clave-de-prueba-123456"}});
  lay_out_targets();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    auto sid = open_session(work_);
    fake.script(
        {claude_call("proponer_comando", {{"titulo", "Mirar"},
                                          {"comando", c.first},
                                          {"explicacion", "Mira algo."},
                                          {"delicado", false}}),
         claude_call("tarea_terminada",
                     {{"resumen", "Hecho."}, {"evidencia", "ejecutado"}, {"completa", true}})});
    auto first = app().ok("submit_prompt", {{"folder", work_},
                                            {"prompt", "mira"},
                                            {"provider", "claude"},
                                            {"model", "claude-x"},
                                            {"attach", nullptr},
                                            {"terminal", sid}});
    auto done = wait_finished(first["id"]);
    ASSERT_FALSE(done.is_null());
    ASSERT_EQ(done["status"], "succeeded");
    ASSERT_EQ(done["runs"].size(), 1u);

    fake.script(
        {claude_call("proponer_comando", {{"titulo", "Listar"},
                                          {"comando", "ls"},
                                          {"explicacion", "Lista."},
                                          {"delicado", false}}),
         claude_call("tarea_terminada",
                     {{"resumen", "Listado."}, {"evidencia", "ejecutado"}, {"completa", true}})});
    auto second = app().ok("submit_prompt", {{"folder", work_},
                                             {"prompt", "y ahora lista"},
                                             {"provider", "claude"},
                                             {"model", "claude-x"},
                                             {"attach", nullptr},
                                             {"terminal", sid}});
    const std::string id = second["id"];
    auto settled = wait_activity(id, [](const Json& a) {
      return !a["runs"].empty() || a["status"] == "awaitingConfirmation" || finished(a);
    });
    ASSERT_FALSE(settled.is_null());
    // The remembered task really reached the model, so the case tests the memory path.
    const auto seen = fake.seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(seen.back().body.find("Memoria de esta terminal"), std::string::npos);
    if (c.held) {
      EXPECT_EQ(settled["status"], "awaitingConfirmation");
      EXPECT_TRUE(settled["runs"].empty());
      EXPECT_TRUE(settled.value("delicate", false));
      ASSERT_TRUE(settled["delicateReason"].is_string());
      EXPECT_NE(settled["delicateReason"].get<std::string>().find("fuera del equipo"),
                std::string::npos);
      app().ok("decline_activity", {{"id", id}});
      (void)wait_finished(id);
    } else {
      EXPECT_FALSE(settled["runs"].empty());
      EXPECT_NE(settled["status"], "awaitingConfirmation");
      (void)wait_finished(id);
    }
  }
  EXPECT_EQ(app().close(), 0);
}

}  // namespace
}  // namespace tevask
