// The page's commands on live sessions: sending a line to a running command, marking a program
// interactive, opening a run's saved log.
#include <gtest/gtest.h>

#include "commands/local_commands.hpp"
#include "sessions/open.hpp"
#include "support/files.hpp"

namespace tevask {
namespace {

namespace fs = std::filesystem;
using activities::Activity;
using activities::ActivityStatus;
using activities::EngineEvent;
using sessions::append_session_input;
using sessions::Session;
using test::eventually;
using test::slurp;

// Members are initialised in declaration order before the constructor body runs, so work already
// holds its path when the folder is created.
struct Fixture {
  Fixture() { fs::create_directories(work); }
  // Answers with a copy of the session only after waiting for its tracked flag, so callers do not
  // type into a terminal that is still starting.
  Session open(const std::string& folder, const std::string& cwd) {
    auto s = sessions::open_session_terminal(state, folder, cwd, std::nullopt, std::nullopt,
                                             std::nullopt, std::nullopt);
    EXPECT_TRUE(s) << s.error();
    EXPECT_TRUE(eventually([&] { return state->sessions->get_session(s->id)->tracked; }));
    return *s;
  }
  std::string running_activity(const std::string& folder, const std::string& command) {
    return sessions::testing::running_activity(*state->activities, folder, command);
  }

  // Has to stay the first member: state is a reference into it and work is built from its
  // directory.
  test::LocalCommands local;
  std::shared_ptr<AppState>& state = local.state;
  fs::path work = local.dir.path() / "work";
};

// One activity is walked through the refusals by changing a single condition at a time, so each
// message can be tied to the check that gave it. Later steps rely on the state left by earlier
// ones.
TEST(SessionCommands, SendToSessionChecksInOrderAndKeepsSecretsOut) {
  Fixture f;
  auto& state = *f.state;
  const auto folder = f.work.string();
  auto s = f.open(folder, folder);
  auto id = f.running_activity(folder, "read -r x; echo got-$x");
  (void)state.activities->with_activity(id, [&](Activity& a) { a.session = s.id; });
  // Ties the activity to the open session. That alone is not enough to send: the session must also
  // be marked busy with this same activity, which happens two steps below.
  auto send = [&](const std::string& activity, const std::string& text, bool secret) {
    return f.local.call("send_to_session", {{"id", activity}, {"text", text}, {"secret", secret}});
  };
  EXPECT_EQ(send("nada", "x", false), fail("Ese bloque ya no existe."));
  EXPECT_EQ(send(id, "x", false), fail("La terminal de ese bloque ya está con otra cosa."));
  state.sessions->set_session_busy(s.id, id);
  EXPECT_EQ(send(id, "a\nb", false), fail("Envía una línea cada vez."));
  // The message is matched by a fragment instead of as a whole. In the literal, the hex escape
  // ends at the bracket because that is not a hex digit, so the text is "a", ESC, "[2J".
  EXPECT_EQ(send(id, "a\x1b[2J", false).error().find("caracteres de control") != std::string::npos,
            true);

  // Handed to run_lines as its cancel flag and left false for the whole test.
  std::atomic<bool> cancel{false};
  // The secret goes once the shell has taken the command line ("listo" printed), so it reaches
  // `read`, not the prompt.
  ASSERT_TRUE(state.terminals->get(s.id).value()->run_lines(
      R"(echo lis""to; read -rs x; echo got-$x.)", cancel));
  // The typed line contains lis""to, which the shell joins into "listo" only when it runs echo.
  // Finding "listo" on the screen therefore means output, not the echo of the typed command.
  ASSERT_TRUE(eventually(
      [&] { return state.terminals->screen(s.id)->find("listo") != std::string::npos; }));
  EXPECT_EQ(send(id, "contraseña", true), Json(nullptr));
  // The typed line shows got-$x. and read -s does not echo, so this text can only come from the
  // final echo. The closing dot proves the whole value arrived with nothing after it.
  ASSERT_TRUE(eventually(
      [&] { return state.terminals->screen(s.id)->find("got-contraseña.") != std::string::npos; }));
  // The shell received the secret, yet the run's list of inputs has no trace of it.
  EXPECT_TRUE(state.activities->get_activity(id)->runs.back().inputs.empty());
  // The snapshots sent out as events are a second way for the secret to reach the page, so their
  // inputs are searched too. Other kinds of event are skipped.
  for (const auto& e : f.local.sink->take()) {
    const auto* snap = std::get_if<EngineEvent::Snapshot>(&e.value);
    if (snap == nullptr) continue;
    for (const auto& run : snap->activity.runs)
      for (const auto& input : run.inputs) EXPECT_EQ(input.find("contraseña"), std::string::npos);
  }

  EXPECT_EQ(send(id, "  ", false), Json(nullptr));  // a blank line is Enter, not recorded
  EXPECT_EQ(send(id, "hola", false), Json(nullptr));
  // Three sends succeeded by now, the secret, the blank line and "hola", and only the last one is
  // recorded.
  EXPECT_EQ(state.activities->get_activity(id)->runs.back().inputs,
            std::vector<std::string>{"hola"});

  (void)state.activities->with_activity(id, [](Activity& a) {
    // The marker is set by hand; no full-screen program is started.
    a.runs.back().interactive = activities::Interactive{activities::InteractiveKind::Screen, "vim"};
  });
  EXPECT_EQ(send(id, "x", false),
            fail("Es un programa a pantalla completa: escribe en su terminal."));
  (void)state.activities->with_activity(id, [](Activity& a) {
    // The marker is cleared together with the session, otherwise the full-screen refusal could
    // answer in place of the closed-terminal one.
    a.runs.back().interactive.reset();
    a.session.reset();
  });
  EXPECT_EQ(send(id, "x", false), fail("La terminal de ese bloque ya está cerrada."));
  (void)state.activities->with_activity(id, [](Activity& a) { a.runs.back().running = false; });
  // The session is still unset from the step before, so this answer also shows that the running
  // check comes ahead of the session check.
  EXPECT_EQ(send(id, "x", false), fail("Ese bloque ya no tiene nada en marcha."));

  // The 201st input of a run drops the first.
  for (int i = 0; i < 201; ++i)
    (void)append_session_input(*state.activities, id, std::to_string(i));
  // "hola" was already in the list, so adding "0" to "200" makes 202 inputs. The cap of 200 drops
  // "hola" and "0", which leaves "1" in front.
  auto inputs = state.activities->get_activity(id)->runs.back().inputs;
  EXPECT_EQ(inputs.size(), 200u);
  EXPECT_EQ(inputs.front(), "1");
}

// Turning a program on or off moves its name between the two settings lists, and the marker of the
// run follows while that run is still going.
TEST(SessionCommands, SetInteractiveCorrectsTheListsAndTheRunningRun) {
  Fixture f;
  auto& state = *f.state;
  auto node = f.running_activity("/p", "node");
  auto script = f.running_activity("/p", "python script.py");
  (void)state.settings->update([](settings::Settings& s) {
    s.plain_programs = {"node"};
    s.interactive_programs = {"python"};
  });
  auto set = [&](const std::string& id, bool on) {
    return f.local.call("set_interactive", {{"id", id}, {"on", on}});
  };
  auto on = set(node, true);
  ASSERT_TRUE(on) << on.error();
  EXPECT_EQ((*on)["runs"][0]["interactive"], (Json{{"kind", "shell"}, {"label", "node"}}));
  // "node" leaves the plain list and is appended after "python", so it is never in both lists.
  EXPECT_EQ(state.settings->snapshot().interactive_programs,
            (std::vector<std::string>{"python", "node"}));
  EXPECT_TRUE(state.settings->snapshot().plain_programs.empty());

  auto off = set(node, false);
  ASSERT_TRUE(off);
  EXPECT_TRUE((*off)["runs"][0]["interactive"].is_null());
  EXPECT_EQ(state.settings->snapshot().plain_programs, std::vector<std::string>{"node"});
  EXPECT_EQ(state.settings->snapshot().interactive_programs, std::vector<std::string>{"python"});

  // The built-in rules do not know "python script.py": python is only taken off the list.
  ASSERT_TRUE(set(script, false));
  EXPECT_TRUE(state.settings->snapshot().interactive_programs.empty());
  EXPECT_EQ(state.settings->snapshot().plain_programs, std::vector<std::string>{"node"});
  // Parses the file on disk, so the change is proved to be saved and not just held in memory.
  auto file = settings::Settings::deserialize(slurp(f.local.dir.path() / "settings.json"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->plain_programs, std::vector<std::string>{"node"});

  // An ended run keeps its marker; the lists still change.
  (void)state.activities->with_activity(node, [](Activity& a) { a.runs.back().running = false; });
  // Before this call "node" is in the plain list and the interactive list is empty. The call swaps
  // that although the run has ended.
  auto ended = set(node, true);
  ASSERT_TRUE(ended);
  EXPECT_TRUE((*ended)["runs"][0]["interactive"].is_null());
  EXPECT_EQ(state.settings->snapshot().interactive_programs, std::vector<std::string>{"node"});
  EXPECT_EQ(set("nada", true), fail("Ese bloque ya no existe."));
}

TEST(SessionCommands, OpenOutputNamesWhyALogCannotBeOpened) {
  Fixture f;
  auto& state = *f.state;
  fs::create_directories(f.local.data_dir() / "outputs");
  state.outputs.set_folder(f.local.data_dir() / "outputs");
  auto id = f.running_activity("/p", "ls");
  auto open = [&](std::uint64_t run) {
    return f.local.call("open_output", {{"id", id}, {"run", run}});
  };
  EXPECT_EQ(f.local.call("open_output", {{"id", "nada"}, {"run", 0}}),
            fail("Ese bloque ya no existe."));
  // A run that exists without a log and an index past the last run give the same answer.
  EXPECT_EQ(open(0), fail("Ese comando no tiene la salida guardada."));
  EXPECT_EQ(open(1), fail("Ese comando no tiene la salida guardada."));
  // The returned name is what links the run to its log, so it must be stored in the run before
  // open_output can find the file.
  auto name = state.outputs.append_output_log(id, 123, "hola\n");
  (void)state.activities->with_activity(id, [&](Activity& a) { a.runs.back().log = name; });
  EXPECT_EQ(open(0), Json(nullptr));
  state.outputs.forget_outputs(id);
  // The run still holds its log name, and that is how a removed log is told apart from one that
  // was never saved.
  EXPECT_EQ(open(0), fail("La salida completa ya no está guardada (se borran las más antiguas)."));
}

}  // namespace
}  // namespace tevask
