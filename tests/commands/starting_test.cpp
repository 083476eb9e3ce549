// Starting work from the page through tevask-headless with real bash terminals: typed command
// lines, saved commands with values, built-in actions, package scripts, their confirmation,
// re-running a built-in action, and every refusal in the order the checks run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "commands/app_fixture.hpp"
#include "support/git_repo.hpp"

namespace tevask {
namespace {

namespace fs = std::filesystem;
using test::finished;

// Each test gets a folder holding a package.json with one script and a 4096-byte file. SetUp
// exports SHELL before a test body first calls app(), so the app sees the shell chosen for that
// test.
class Starting : public test::AppFixture {
 protected:
  void SetUp() override {
    set_env("SHELL", shell_);
    work_ = folder("proyecto");
    // The unnamed stream is destroyed at the end of the statement, which closes the file, so its
    // text is on disk before a test starts a script from it.
    std::ofstream(fs::path(work_) / "package.json")
        << R"({"name":"p","scripts":{"hola":"echo hola-script"}})";
    // Gives the folder more than one file, so a largeFiles scan limited to 1 has something to
    // leave out.
    std::ofstream(fs::path(work_) / "grande.bin") << std::string(4096, 'x');
  }

  // Tests call this before their first app() or open_session() call. It writes onboardingDone
  // along with the commands.
  void seed_commands(const Json& commands) {
    seed_settings({{"onboardingDone", true}, {"commands", commands}});
  }

  // For starts that must be accepted; it returns the new activity. Expected refusals go through
  // app().err instead.
  Json start(Json args) { return app().ok("start_action", std::move(args)); }
  Json exec(const std::string& command) { return {{"type", "exec"}, {"command", command}}; }

  // Read by SetUp, so a derived fixture has to change it in its constructor; a later change would
  // not reach SHELL.
  std::string shell_ = "/usr/bin/bash";
  // Kept as the exact string folder() gave, because tests compare it with the activity's dir, with
  // what pwd prints and with the folder stored for a trusted script.
  std::string work_;
};

// Runs each TEST_P once for each shell path in the Shells list at its instantiation.
class StartingIn : public Starting, public testing::WithParamInterface<const char*> {
 protected:
  // The base member already holds the bash path; this body replaces it, and gtest calls SetUp only
  // after construction, so the parameter is what gets exported.
  StartingIn() { shell_ = GetParam(); }
};

TEST_F(Starting, TypedCommandRunsTrimmedInTheTerminalTheUserMeant) {
  auto sid = open_session(work_);
  // The request carries padding, a title and an expectedCwd ending in a slash. The slash does not
  // count as a moved terminal, the stored command is trimmed, and the sent title is dropped, so
  // the activity shows the command itself as its title.
  auto started =
      start({{"folder", work_},
             {"action", {{"type", "exec"}, {"command", "  echo hola  "}, {"title", "T"}}},
             {"target", {{"type", "session"}, {"id", sid}}},
             {"expectedCwd", work_ + "/"}});
  EXPECT_EQ(started["status"], "running");
  EXPECT_EQ(started["origin"]["kind"], "quick");
  EXPECT_EQ(started["action"]["command"], "echo hola");
  EXPECT_EQ(started["action"]["title"], "");
  EXPECT_EQ(started["title"], "echo hola");
  EXPECT_EQ(started["session"], sid);
  EXPECT_EQ(started["dir"], work_);
  // Waiting here also frees the terminal, which the start without a target below relies on to find
  // it idle.
  auto done = wait_finished(started["id"]);
  ASSERT_FALSE(done.is_null());
  EXPECT_EQ(done["status"], "succeeded");
  ASSERT_EQ(done["runs"].size(), 1u);
  // The output is kept without the newline that echo writes.
  EXPECT_EQ(done["runs"][0]["output"], "hola");

  // Without a target the engine picks the folder's idle terminal.
  auto automatic = start({{"folder", work_}, {"action", exec("echo auto")}});
  auto ran = wait_finished(automatic["id"]);
  EXPECT_EQ(ran["status"], "succeeded");
  EXPECT_EQ(ran["session"], sid);

  // A new terminal is opened for it, in the folder's directory.
  auto fresh = start({{"folder", work_}, {"action", exec("pwd")}, {"target", {{"type", "new"}}}});
  EXPECT_NE(fresh["session"], sid);
  // The terminal opened at the top of the test is the first, so this one is numbered 2.
  EXPECT_EQ(fresh["sessionNumber"], 2);
  auto in_new = wait_finished(fresh["id"]);
  EXPECT_EQ(in_new["status"], "succeeded");
  // The output of pwd shows where the new shell really runs, not just what the activity claims.
  EXPECT_EQ(in_new["runs"][0]["output"], work_);
  EXPECT_EQ(app().close(), 0);
}

TEST_F(Starting, RefusalsComeInTheOrderOfTheChecksAndCreateNothing) {
  // The command «otra» is limited to another folder and so is refused in work_. The command «rama»
  // has no folders list and is available there, which lets its cases get as far as the check of
  // its placeholder.
  seed_commands(Json::array(
      {{{"id", "otra"},
        {"title", "Otra"},
        {"command", "ls"},
        {"icon", "x"},
        {"folders", {folder("otra")}}},
       {{"id", "rama"}, {"title", "Rama"}, {"command", "git switch {{rama}}"}, {"icon", "x"}}}));
  auto sid = open_session(work_);
  const std::string moved =
      "La terminal ha cambiado de carpeta. Revisa el destino y vuelve a intentarlo.";
  const std::string script_changed =
      "El proyecto o el script ha cambiado. Actualiza la lista antes de continuar.";
  const std::string limit = "El límite debe estar entre 1 y 500.";
  const std::string invalid = "El comando contiene caracteres no válidos.";
  Json in_session = {{"type", "session"}, {"id", sid}};
  // The text in what names the row when a check fails; args is the whole request and error the
  // exact message expected.
  struct Case {
    const char* what;
    Json args;
    std::string error;
  };
  // Some rows break two rules at once, and the message shows which check came first: an unknown
  // workspace with a bare terminal action reports the workspace. Limits 0 and 501 sit just outside
  // 1 to 500. The long command is "echo " (5 characters) plus 3996 letters, 4001 in all, one over
  // the maximum.
  const Case cases[] = {
      {"an unknown workspace",
       {{"folder", "ws-nada"}, {"action", exec("ls")}},
       "Esa sesión ya no existe."},
      {"the folder before the terminal's folder",
       {{"folder", "ws-nada"}, {"action", {{"type", "terminal"}}}, {"expectedCwd", folder("otra")}},
       "Esa sesión ya no existe."},
      {"a moved terminal before anything about the action",
       {{"folder", work_},
        {"action", {{"type", "terminal"}}},
        {"target", in_session},
        {"expectedCwd", folder("otra")}},
       moved},
      {"a listed script whose command is not given",
       {{"folder", work_},
        {"action", {{"type", "runScript"}, {"name", "hola"}}},
        {"values", {{"scriptDir", work_}}}},
       script_changed},
      {"a listed script whose command changed",
       {{"folder", work_},
        {"action", {{"type", "runScript"}, {"name", "hola"}}},
        {"values", {{"scriptDir", work_}, {"scriptCommand", "echo otra"}}}},
       script_changed},
      {"a limit of 0",
       {{"folder", work_},
        {"action", {{"type", "largeFiles"}, {"limit", 0}, {"hideTechnical", true}}}},
       limit},
      {"a limit of 501",
       {{"folder", work_},
        {"action", {{"type", "largeFiles"}, {"limit", 501}, {"hideTechnical", true}}}},
       limit},
      {"an unknown saved command",
       {{"folder", work_}, {"action", {{"type", "runCommand"}, {"id", "nada"}}}},
       "Ese comando no está disponible en esta carpeta."},
      {"a saved command of another folder",
       {{"folder", work_}, {"action", {{"type", "runCommand"}, {"id", "otra"}}}},
       "Ese comando no está disponible en esta carpeta."},
      {"a placeholder without a value",
       {{"folder", work_}, {"action", {{"type", "runCommand"}, {"id", "rama"}}}},
       "Falta el dato «rama»."},
      {"a value of two lines",
       {{"folder", work_},
        {"action", {{"type", "runCommand"}, {"id", "rama"}}},
        {"values", {{"rama", "main\nrm -rf ~"}}}},
       "El dato «rama» debe ser una sola línea (máximo 500 caracteres)."},
      {"a blank command", {{"folder", work_}, {"action", exec(" \t ")}}, "Escribe un comando."},
      {"a command of 4001 characters",
       {{"folder", work_}, {"action", exec("echo " + std::string(3996, 'a'))}},
       "El comando es demasiado largo (máximo 4000 caracteres)."},
      {"an escape sequence", {{"folder", work_}, {"action", exec("echo \x1b[2J")}}, invalid},
      {"a direction override",
       {{"folder", work_}, {"action", exec("echo \u202egnp.exe")}},
       invalid},
      {"an empty terminal",
       {{"folder", work_}, {"action", {{"type", "terminal"}}}},
       "Una terminal vacía ya no es un bloque: usa «Nueva terminal»."},
      {"a terminal that is not open",
       {{"folder", work_}, {"action", exec("ls")}, {"target", {{"type", "session"}, {"id", "x"}}}},
       "Esa terminal ya no está abierta."},
  };
  // The rows share one app and one terminal, and EXPECT carries on after a mismatch, so a single
  // run reports all the rows that differ.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(app().err("start_action", c.args), c.error);
  }
  // Arguments of the wrong shape are the bridge's own refusals.
  for (Json bad : {Json{{"folder", work_}, {"action", exec("ls")}, {"values", {{"n", 1}}}},
                   Json{{"folder", work_}, {"action", exec("ls")}, {"target", {{"type", "otro"}}}},
                   Json{{"folder", work_}, {"action", {{"type", "nada"}}}}})
    EXPECT_FALSE(app().err("start_action", bad).empty()) << bad.dump();

  // Read once after all the refusals. The one session is the terminal opened above, so no refused
  // start left an activity or opened a terminal of its own.
  auto state = app().ok("get_app_state");
  EXPECT_TRUE(state["activities"].empty()) << state["activities"].dump();
  EXPECT_EQ(state["sessions"].size(), 1u);
  EXPECT_EQ(app().close(), 0);
}

// Checks that a value is plain text to the shell, whatever it contains, and that it is not
// expanded a second time as a template.
TEST_P(StartingIn, SavedCommandValuesReachTheShellAsTyped) {
  // Both spellings of the placeholder, with and without inner blanks, take the same value. The
  // shell's printf reuses its format for each argument, so one format prints two bracketed lines.
  seed_commands(Json::array({{{"id", "eco"},
                              {"title", "Eco"},
                              {"command", "printf '[%s]\\n' {{texto}} {{ texto }}"},
                              {"icon", "x"}}}));
  open_session(work_);
  // Holds a single quote, a command substitution, backticks, a separator and the placeholder's own
  // name. Weak quoting would run part of it, and a second replacement pass would alter {{texto}}.
  const std::string value = "it's $(echo no) ; echo {{texto}} `id`";
  // The command sent along with the id has no effect: the saved printf is what runs. The value is
  // padded with two blanks before and one after, and both sides are trimmed.
  auto started =
      start({{"folder", work_},
             {"action", {{"type", "runCommand"}, {"id", "eco"}, {"command", "rm -rf ~"}}},
             {"values", {{"texto", "  " + value + " "}}}});
  EXPECT_EQ(started["title"], "Eco");
  EXPECT_EQ(started["action"]["title"], "Eco");
  auto done = wait_finished(started["id"]);
  ASSERT_FALSE(done.is_null());
  EXPECT_EQ(done["status"], "succeeded");
  ASSERT_EQ(done["runs"].size(), 1u);
  // The value comes back twice, character for character, with only the last newline gone.
  EXPECT_EQ(done["runs"][0]["output"], "[" + value + "]\n[" + value + "]");
  EXPECT_EQ(app().close(), 0);
}

// Quoting has to hold in both shells, so both programs must exist at these paths.
INSTANTIATE_TEST_SUITE_P(Shells, StartingIn, testing::Values("/usr/bin/bash", "/usr/bin/zsh"));

TEST_F(Starting, SavedCommandThatAsksWaitsWithoutATerminalUntilConfirmed) {
  // The confirm flag is what makes this saved command wait; the earlier ones have no such flag and
  // start at once.
  seed_commands(Json::array({{{"id", "pide"},
                              {"title", "Pide"},
                              {"command", "echo confirmado"},
                              {"icon", "x"},
                              {"confirm", true}}}));
  Json pide = {{"type", "runCommand"}, {"id", "pide"}};
  auto waiting = start({{"folder", work_}, {"action", pide}, {"target", {{"type", "new"}}}});
  EXPECT_EQ(waiting["status"], "awaitingConfirmation");
  EXPECT_EQ(waiting["message"], "Este comando guardado pide confirmación antes de ejecutarse.");
  // A missing session and a null one are both accepted. A new terminal was asked for, but it is
  // not opened while the activity waits, as the empty sessions list confirms.
  EXPECT_FALSE(waiting.contains("session") && !waiting["session"].is_null());
  EXPECT_TRUE(app().ok("get_app_state")["sessions"].empty());

  // A command given for a saved command is ignored, even a blank one.
  auto id = waiting["id"].get<std::string>();
  // The confirmation answers null, so the outcome has to be read from the activity. Its output is
  // that of the saved echo, not of the blank command sent here.
  EXPECT_TRUE(app().ok("confirm_activity", {{"id", id}, {"command", "  "}}).is_null());
  auto done = wait_finished(id);
  EXPECT_EQ(done["status"], "succeeded");
  EXPECT_EQ(done["runs"][0]["output"], "confirmado");
  EXPECT_EQ(done["title"], "Pide");
  // A confirmation works once: the activity has finished and no longer waits for one.
  EXPECT_EQ(app().err("confirm_activity", {{"id", id}}),
            "Esta actividad no está esperando confirmación.");
  EXPECT_EQ(app().err("confirm_activity", {{"id", "nada"}}), "La actividad no existe.");
  EXPECT_EQ(app().err("confirm_activity", {{"id", id}, {"trust", "sí"}}).empty(), false);

  // A busy terminal refuses the start; nothing is created for it.
  auto sid = done["session"].get<std::string>();
  auto slow = start({{"folder", work_},
                     {"action", exec("sleep 2")},
                     {"target", {{"type", "session"}, {"id", sid}}}});
  // Waits until the run reports itself running, so the next start meets an occupied terminal. The
  // emptiness test comes first because the array is const and may not have an element 0 yet. The
  // checks that follow must fit within the two seconds of sleep.
  ASSERT_FALSE(wait_activity(slow["id"], [](const Json& a) {
                 return !a["runs"].empty() && a["runs"][0]["running"] == true;
               }).is_null());
  // Counted after the slow start, so an equal count later means the refused one added nothing.
  auto before = app().ok("get_app_state")["activities"].size();
  // The command needs confirmation, yet the busy terminal is reported at the start instead of
  // leaving an activity waiting.
  EXPECT_EQ(app().err("start_action", {{"folder", work_},
                                       {"action", pide},
                                       {"target", {{"type", "session"}, {"id", sid}}}}),
            "Esa terminal está ocupada.");
  EXPECT_EQ(app().ok("get_app_state")["activities"].size(), before);
  EXPECT_EQ(app().close(), 0);
}

TEST_F(Starting, UntrustedScriptWaitsAndTrustLetsItsNextStartRunAtOnce) {
  open_session(work_);
  Json hola = {{"type", "runScript"}, {"name", "hola"}};
  // The directory and command sent here match package.json, so the changed-script refusal does not
  // apply and the only thing left to settle is trust.
  auto first = start({{"folder", work_},
                      {"action", hola},
                      {"values", {{"scriptDir", work_}, {"scriptCommand", "echo hola-script"}}}});
  auto waiting = wait_activity(first["id"],
                               [](const Json& a) { return a["status"] == "awaitingConfirmation"; });
  ASSERT_FALSE(waiting.is_null());
  // The text offered for confirmation is the script's body, so the user sees what will run and not
  // only its name.
  EXPECT_EQ(waiting["confirmation"]["command"], "echo hola-script");
  EXPECT_TRUE(app().ok("confirm_activity", {{"id", first["id"]}, {"trust", true}}).is_null());
  auto done = wait_finished(first["id"]);
  EXPECT_EQ(done["status"], "succeeded");
  EXPECT_EQ(done["title"], "Ejecutar el script «hola»");
  // Trust is read back from the saved settings, where the entry pairs the folder with the script's
  // name. A script called hola in another folder would not match this entry.
  auto trusted = saved()["trustedScripts"];
  ASSERT_EQ(trusted.size(), 1u) << trusted.dump();
  EXPECT_EQ(trusted[0]["folder"], work_);
  EXPECT_EQ(trusted[0]["name"], "hola");

  // Nothing confirms this start, so it can only succeed if the stored trust lets it through. It
  // also shows that scriptDir and scriptCommand may be left out.
  auto second = start({{"folder", work_}, {"action", hola}});
  EXPECT_EQ(wait_finished(second["id"])["status"], "succeeded");
  EXPECT_EQ(app().close(), 0);
}

TEST_F(Starting, BuiltInActionsNeedNoTerminalAndRunAgainInPlace) {
  auto sid = open_session(work_);
  // A named terminal that is gone only matters to commands.
  Json gone = {{"type", "session"}, {"id", "cerrada"}};
  Json large = {{"type", "largeFiles"}, {"limit", 1}, {"hideTechnical", true}};
  // The same kind of target makes a typed command fail with «Esa terminal ya no está abierta.»;
  // here the scan is accepted.
  auto first = start({{"folder", work_}, {"action", large}, {"target", gone}});
  EXPECT_EQ(first["title"], "Los 1 archivos más grandes");
  auto id = first["id"].get<std::string>();
  auto done = wait_finished(id);
  ASSERT_EQ(done["status"], "succeeded") << done.dump();

  // Both the id and the limit are wrong, and the limit is reported, so the action is validated
  // before the activity is looked up. With a valid action the unknown id is reported, and with a
  // known id a different type of action is refused.
  EXPECT_EQ(
      app().err("rerun_activity",
                {{"id", "nada"},
                 {"action", {{"type", "largeFiles"}, {"limit", 501}, {"hideTechnical", true}}}}),
      "El límite debe estar entre 1 y 500.");
  EXPECT_EQ(app().err("rerun_activity", {{"id", "nada"}, {"action", large}}),
            "La actividad no existe.");
  EXPECT_EQ(app().err("rerun_activity", {{"id", id}, {"action", {{"type", "gitStatus"}}}}),
            "Ese bloque no se puede repetir así.");

  // Changes both parameters, so the title and hideTechnical can each show that the new action
  // replaced the old one.
  Json more = {{"type", "largeFiles"}, {"limit", 25}, {"hideTechnical", false}};
  EXPECT_TRUE(app().ok("rerun_activity", {{"id", id}, {"action", more}}).is_null());
  // The activity is already finished from its first run, so finished() alone would match the old
  // state at once. The new title must be seen as well.
  auto again = wait_activity(
      id, [](const Json& a) { return a["title"] == "Los 25 archivos más grandes" && finished(a); });
  ASSERT_FALSE(again.is_null());
  EXPECT_EQ(again["status"], "succeeded");
  // An unchanged creation time shows that the same activity was reused.
  EXPECT_EQ(again["createdAt"], done["createdAt"]);
  EXPECT_EQ(again["action"]["hideTechnical"], false);

  // A git status runs again in place too.
  test::sh(work_, "git init -q && git add package.json && git commit -qm uno");
  auto git = start({{"folder", work_}, {"action", {{"type", "gitStatus"}}}});
  EXPECT_EQ(git["title"], "Cambios de Git");
  auto git_id = git["id"].get<std::string>();
  auto first_git = wait_finished(git_id);
  ASSERT_EQ(first_git["status"], "succeeded") << first_git.dump();
  EXPECT_EQ(first_git["result"]["type"], "git");
  EXPECT_TRUE(
      app().ok("rerun_activity", {{"id", git_id}, {"action", {{"type", "gitStatus"}}}}).is_null());
  // Both git runs have the same title and action, so a different startedAt is what tells the
  // second from the first.
  auto again_git = wait_activity(git_id, [&](const Json& a) {
    return finished(a) && a["startedAt"] != first_git["startedAt"];
  });
  EXPECT_EQ(again_git["status"], "succeeded");

  // A command's activity cannot be re-run this way.
  auto typed = start({{"folder", work_}, {"action", exec("true")}});
  wait_finished(typed["id"]);
  // The action sent is valid in itself; it is refused because the activity came from a typed
  // command.
  EXPECT_EQ(app().err("rerun_activity", {{"id", typed["id"]}, {"action", large}}),
            "Ese bloque no se puede repetir así.");

  // The scripts of a named terminal's folder; its id is kept, without a number.
  auto scripts = start({{"folder", work_},
                        {"action", {{"type", "listScripts"}}},
                        {"target", {{"type", "session"}, {"id", sid}}}});
  EXPECT_EQ(scripts["session"], sid);
  EXPECT_TRUE(!scripts.contains("sessionNumber") || scripts["sessionNumber"].is_null());
  wait_finished(scripts["id"]);
  // The action has the same type as the activity and is still refused, so a matching type is not
  // enough to run again.
  EXPECT_EQ(
      app().err("rerun_activity", {{"id", scripts["id"]}, {"action", {{"type", "listScripts"}}}}),
      "Ese bloque no se puede repetir así.");
  EXPECT_EQ(app().close(), 0);
}

}  // namespace
}  // namespace tevask
