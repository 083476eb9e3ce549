// Requests to the AI and the ends of activities as the page meets them: tevask-headless with a
// scripted model on loopback and real bash sessions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "app_fixture.hpp"
#include "support/eventually.hpp"
#include "support/fake_provider.hpp"
#include "support/headless.hpp"
#include "support/provider_replies.hpp"

namespace tevask {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FakeReply;
using test::is_snapshot_of;
using test::local_call;

FakeReply answer(const std::string& text, int delay_ms = 0) {
  return local_call("responder", {{"respuesta", text}}, delay_ms);
}
FakeReply question(const std::string& text, int delay_ms = 0) {
  return local_call("pedir_aclaracion", {{"pregunta", text}}, delay_ms);
}
FakeReply proposal(const std::string& command) {
  return local_call("proponer_comando", {{"comando", command},
                                         {"titulo", "Probar"},
                                         {"explicacion", "Para ver."},
                                         {"delicado", false}});
}

class Requests : public test::AppFixture {
 protected:
  void SetUp() override {
    set_env("SHELL", "/usr/bin/bash");
    set_env("TEVASK_TEST_KEYSTORE", "memory");
  }

  // The app with the local provider pointed at the fake one.
  test::Headless& start(Json settings = Json::object()) {
    settings["providers"] = {{"local", {{"baseUrl", fake.origin() + "/v1/"}}}};
    seed_settings(settings);
    return app();
  }

  Json submit(const std::string& folder, const std::string& prompt, Json extra = Json::object()) {
    Json args = {{"folder", folder},  {"prompt", prompt},  {"provider", "local"},
                 {"model", "modelo"}, {"attach", nullptr}, {"terminal", nullptr}};
    for (auto& [k, v] : extra.items()) args[k] = v;
    return args;
  }

  // Of a typed command: the newest snapshot of the activity titled with the command.
  Json wait_typed(const std::string& command, const std::function<bool(const Json&)>& match) {
    auto line = app().wait_for([&](const Json& l) {
      if (l.value("event", "") != "tevask://activity") return false;
      const auto& p = l["payload"];
      return p["kind"] == "snapshot" && p["activity"]["title"] == command && match(p["activity"]);
    });
    EXPECT_FALSE(line.is_null()) << "no activity for " << command;
    return line.is_null() ? line : line["payload"]["activity"];
  }
  static bool run_running(const Json& a) {
    return !a["runs"].empty() && a["runs"].back()["running"] == true;
  }
  static bool run_ended(const Json& a) {
    return !a["runs"].empty() && a["runs"].back()["running"] == false && a["status"] != "running";
  }

  // Types a command into the session and waits until its activity is in the state asked for.
  Json type(const std::string& session, const std::string& command,
            const std::function<bool(const Json&)>& until) {
    app().ok("term_write", {{"id", session}, {"data", command + "\r"}});
    return wait_typed(command, until);
  }

  Json activities() { return app().ok("get_app_state")["activities"]; }
  std::optional<Json> stored(const std::string& id) {
    for (const auto& a : activities())
      if (a["id"] == id) return a;
    return std::nullopt;
  }
  static bool is_event(const Json& l, const std::string& kind, const std::string& id) {
    return l.value("event", "") == "tevask://activity" && l["payload"]["kind"] == kind &&
           l["payload"]["id"] == id;
  }
  // Events may trail the answer of the command that caused them.
  bool got(const std::string& kind, const std::string& id) {
    return !app().wait_for([&](const Json& l) { return is_event(l, kind, id); }).is_null();
  }
  bool never_got(const std::string& kind, const std::string& id) {
    // Room for a wrong event to show up: a busy machine can only make this miss one.
    std::this_thread::sleep_for(300ms);
    for (const auto& l : app().others())
      if (is_event(l, kind, id)) return false;
    return true;
  }
  std::size_t snapshots_of(const std::string& id) {
    std::size_t n = 0;
    for (const auto& l : app().others()) n += is_snapshot_of(l, id) ? 1 : 0;
    return n;
  }

  // The replies in order (the last repeats); the one at `held` (from 0) is sent only once the
  // returned promise is kept, so the test acts while the model is still answering.
  std::promise<void> script_holding(std::vector<FakeReply> replies, std::size_t held) {
    std::promise<void> release;
    auto gate = release.get_future().share();
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    fake.respond([replies = std::move(replies), held, gate, next](const test::SeenRequest&) {
      auto n = next->fetch_add(1);
      if (n == held) (void)gate.wait_for(60s);
      return replies[std::min(n, replies.size() - 1)];
    });
    return release;
  }

  test::FakeProvider fake;
};

TEST_F(Requests, SubmitRefusesInItsOrderAndChangesNothing) {
  auto& h = start();
  auto dir = folder("proyecto");
  auto session = open_session(dir);
  auto attached = type(session, "echo hola; (exit 3)", run_ended);
  auto attached_id = attached["id"].get<std::string>();
  auto settings_before = file_text("settings.json");
  auto count = activities().size();

  struct Case {
    const char* name;
    Json args;
    std::string error;
  };
  const std::string long_prompt = [] {
    std::string s;
    for (int i = 0; i < 12001; ++i) s += "é";
    return s;
  }();
  const Case cases[] = {
      {"a workspace no longer listed", submit("ws-8d0e5c2a-0000-4000-8000-000000000000", ""),
       "Esa sesión ya no existe."},
      {"a folder that is gone", submit(missing("nada"), "hola"),
       "La carpeta «" + missing("nada") + "» no existe o no es una carpeta."},
      {"a stale attachment before an empty request",
       submit(dir, "  ", {{"attach", {{"id", "ya-no-esta"}, {"run", 0}}}}),
       "El bloque adjuntado ya no existe."},
      {"a run index equal to the number of runs",
       submit(dir, "", {{"attach", {{"id", attached_id}, {"run", 1}}}}),
       "El comando adjuntado ya no está en el bloque."},
      {"only white space", submit(dir, " \n\t\u3000\u2028 "), "Escribe qué quieres hacer."},
      {"12001 characters, before the model", submit(dir, long_prompt, {{"model", "../x"}}),
       "La petición es demasiado larga (máximo 12000 caracteres)."},
      {"a malformed model", submit(dir, "hola", {{"model", "/modelo"}}),
       "Ese identificador de modelo no es válido."},
      {"a blank model", submit(dir, "hola", {{"model", "   "}}),
       "Ese identificador de modelo no es válido."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(h.err("submit_prompt", c.args), c.error);
  }
  // Values of the wrong kind are refused before any check.
  const Json mistyped[] = {
      submit(dir, "hola", {{"prompt", 5}}),
      submit(dir, "hola", {{"provider", "nadie"}}),
      submit(dir, "hola", {{"attach", {{"id", attached_id}, {"run", -1}}}}),
      submit(dir, "hola", {{"attach", {{"id", attached_id}}}}),
      submit(dir, "hola", {{"terminal", Json::array()}}),
  };
  for (const auto& args : mistyped) EXPECT_FALSE(h.err("submit_prompt", args).empty()) << args;

  EXPECT_EQ(activities().size(), count) << "no activity on a refusal";
  EXPECT_EQ(file_text("settings.json"), settings_before) << "no choice recorded on a refusal";
  EXPECT_TRUE(fake.seen().empty());
}

TEST_F(Requests, SubmitAnswersAtOnceWithTheActivityAndStartsTheStep) {
  fake.script({answer("Hecho.", 500)});
  auto& h = start();
  auto dir = folder("proyecto");
  auto session = open_session(dir);
  auto attached = type(session, "echo hola; (exit 3)", run_ended);
  std::string prompt;
  for (int i = 0; i < 12000; ++i) prompt += "á";

  auto a = h.ok("submit_prompt", submit(dir, "\n  " + prompt + " \u3000",
                                        {{"model", "  modelo-1 "},
                                         {"terminal", session},
                                         {"attach", {{"id", attached["id"]}, {"run", 0}}}}));
  // Answered before the model (which takes half a second) said anything.
  EXPECT_EQ(a["status"], "interpreting");
  EXPECT_EQ(a["title"], "Interpretando tu petición");
  EXPECT_EQ(a["prompt"], prompt);
  EXPECT_EQ(a["folder"], dir);
  EXPECT_EQ(a["dir"], dir);
  EXPECT_EQ(a["origin"], (Json{{"kind", "ai"}, {"provider", "local"}, {"model", "modelo-1"}}));
  EXPECT_EQ(a["session"], session);
  EXPECT_EQ(a["sessionNumber"], 1);
  EXPECT_EQ(a["attachment"], (Json{{"label", "salida de «echo hola; (exit 3)»"},
                                   {"text",
                                    "Comando: echo hola; (exit 3)\nCódigo de salida: 3\n"
                                    "Últimas líneas de la salida:\nhola"}}));
  auto settings = saved();
  EXPECT_EQ(settings["activeProvider"], "local");
  EXPECT_EQ(settings["providers"]["local"]["model"], "modelo-1");

  auto id = a["id"].get<std::string>();
  auto done = wait_status(id, "succeeded");
  EXPECT_EQ(done["message"], "Hecho.");
  ASSERT_EQ(fake.seen().size(), 1u);
  EXPECT_TRUE(fake.seen()[0].body.contains("Código de salida: 3")) << "the attachment was sent";
  // Creation, working folder and session, attachment: three snapshots before the step's.
  EXPECT_GE(snapshots_of(id), 4u);
}

TEST_F(Requests, TheTerminalCountsOnlyWhenItIsOpenInTheSameFolder) {
  fake.script({answer("Hecho.")});
  auto& h = start();
  auto dir = folder("proyecto");
  auto other = open_session(folder("otro"));
  auto sub = folder("proyecto/sub");
  auto in_sub = open_session(dir, sub);
  fs::remove_all(sub);

  struct Case {
    const char* name;
    Json terminal;
    Json session;
    Json number;
  };
  const Case cases[] = {
      {"a terminal of another folder", other, nullptr, nullptr},
      {"a terminal that is not open", "nadie", nullptr, nullptr},
      {"its folder was deleted: the folder's directory, still the session", in_sub, in_sub, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = h.ok("submit_prompt", submit(dir, "hola", {{"terminal", c.terminal}}));
    EXPECT_EQ(a["dir"], dir);
    EXPECT_EQ(a["session"], c.session);
    EXPECT_EQ(a["sessionNumber"], c.number);
  }
}

TEST_F(Requests, AClarificationIsAnsweredOnceAndWithinTheLimit) {
  auto second =
      script_holding({question("¿Qué carpeta?"), question("¿Y los ocultos?"), answer("Hecho.")}, 1);
  auto& h = start();
  auto dir = folder("proyecto");
  auto id = h.ok("submit_prompt", submit(dir, "borra lo viejo"))["id"].get<std::string>();
  auto asked = wait_status(id, "needsClarification");
  EXPECT_EQ(asked["message"], "¿Qué carpeta?");

  auto args = [&](Json answer_text, Json model = "modelo", Json activity = nullptr) {
    return Json{{"id", activity.is_null() ? Json(id) : activity},
                {"answer", std::move(answer_text)},
                {"provider", "local"},
                {"model", std::move(model)}};
  };
  struct Case {
    const char* name;
    Json args;
    std::string error;
  };
  const Case refusals[] = {
      {"a blank answer", args(" \n "), "Escribe tu respuesta."},
      {"1001 characters", args(std::string(1001, 'a')),
       "La respuesta es demasiado larga (máximo 1000 caracteres)."},
      {"a malformed model", args("src", "a..b"), "Ese identificador de modelo no es válido."},
      {"no such activity", args("src", "modelo", "nadie"), "La actividad no existe."},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(h.err("answer_clarification", c.args), c.error);
  }
  EXPECT_EQ(fake.seen().size(), 1u);

  auto answered = h.ok("answer_clarification", args("  src  ", " otro "));
  EXPECT_EQ(answered["status"], "interpreting");
  EXPECT_EQ(answered["title"], "Interpretando tu petición");
  EXPECT_TRUE(answered["message"].is_null());
  EXPECT_TRUE(answered["finishedAt"].is_null());
  EXPECT_EQ(answered["clarifications"],
            Json::array({{{"question", "¿Qué carpeta?"}, {"answer", "src"}}}));
  EXPECT_EQ(answered["origin"]["model"], "otro");
  EXPECT_EQ(saved()["providers"]["local"]["model"], "otro");
  // The same answer again, while the next step is still waiting for the model.
  EXPECT_EQ(h.err("answer_clarification", args("src")),
            "Esta petición no está esperando una respuesta.");
  second.set_value();

  wait_activity(id, [](const Json& a) {
    return a["status"] == "needsClarification" && a["message"] == "¿Y los ocultos?";
  });
  ASSERT_EQ(fake.seen().size(), 2u);
  EXPECT_TRUE(fake.seen()[1].body.contains("src"));
  // The limit is read at the answer: one question allowed, one already answered.
  h.ok("agent_options", {{"options", {{"questions", 1}}}});
  EXPECT_EQ(h.err("answer_clarification", args("sí")),
            "Ya se han hecho varias preguntas: prueba a escribir la petición completa de nuevo.");
  EXPECT_EQ(stored(id).value()["status"], "needsClarification");
  EXPECT_EQ(stored(id).value()["clarifications"].size(), 1u);
}

TEST_F(Requests, RetryIsOnlyForAFailedInterpretation) {
  auto retry = script_holding({{.status = 500, .body = "{}"}, answer("Hecho.")}, 1);
  auto& h = start();
  auto dir = folder("proyecto");
  auto id = h.ok("submit_prompt", submit(dir, "hola"))["id"].get<std::string>();
  auto failed = wait_status(id, "failed");
  ASSERT_TRUE(failed["error"].is_object());
  EXPECT_EQ(failed["error"]["provider"], "local");
  auto session = open_session(dir);
  auto typed = type(session, "(exit 2)", run_ended);
  EXPECT_EQ(typed["status"], "failed");

  auto args = [&](Json activity, Json model = "modelo") {
    return Json{{"id", std::move(activity)}, {"provider", "local"}, {"model", std::move(model)}};
  };
  EXPECT_EQ(h.err("retry_activity", args(id, "")), "Ese identificador de modelo no es válido.");
  EXPECT_EQ(h.err("retry_activity", args("nadie")), "La actividad no existe.");
  EXPECT_EQ(h.err("retry_activity", args(typed["id"])),
            "Solo se puede reintentar una petición que no llegó a interpretarse.")
      << "a typed command has no request";

  auto retried = h.ok("retry_activity", args(id, " otro "));
  EXPECT_EQ(retried["status"], "interpreting");
  EXPECT_EQ(retried["title"], "Interpretando tu petición");
  EXPECT_TRUE(retried["error"].is_null());
  EXPECT_TRUE(retried["finishedAt"].is_null());
  EXPECT_EQ(retried["origin"]["model"], "otro");
  EXPECT_EQ(retried["prompt"], "hola");
  EXPECT_EQ(h.err("retry_activity", args(id)),
            "Solo se puede reintentar una petición que no llegó a interpretarse.")
      << "a second retry while the first runs";
  retry.set_value();
  wait_status(id, "succeeded");
  EXPECT_EQ(h.err("retry_activity", args(id)),
            "Solo se puede reintentar una petición que no llegó a interpretarse.");
}

TEST_F(Requests, CancelInEachStatus) {
  auto& h = start({{"aiAutonomy", "ask"}});
  auto dir = folder("proyecto");
  EXPECT_EQ(h.err("cancel_activity", {{"id", "nadie"}}), "Esa actividad ya no existe.");

  // Interpreting: the late answer (held until the cancel is in) leaves no trace.
  std::promise<void> cancel_sent;
  auto held = cancel_sent.get_future().share();
  fake.respond([held](const test::SeenRequest&) {
    (void)held.wait_for(60s);
    return answer("Tarde.");
  });
  auto asking = h.ok("submit_prompt", submit(dir, "hola"))["id"].get<std::string>();
  EXPECT_TRUE(h.ok("cancel_activity", {{"id", asking}}).is_null());
  cancel_sent.set_value();
  auto cancelled = wait_status(asking, "cancelled");
  EXPECT_EQ(cancelled["message"], "Petición cancelada.");
  EXPECT_TRUE(cancelled["finishedAt"].is_number());

  // Waiting for confirmation: declined, as decline would.
  fake.respond({});
  fake.script({proposal("echo hola")});
  auto proposed = h.ok("submit_prompt", submit(dir, "saluda"))["id"].get<std::string>();
  wait_status(proposed, "awaitingConfirmation");
  EXPECT_TRUE(h.ok("cancel_activity", {{"id", proposed}}).is_null());
  auto declined = wait_status(proposed, "declined");
  EXPECT_EQ(declined["message"], "No se ha ejecutado nada.");
  EXPECT_EQ(h.err("decline_activity", {{"id", proposed}}),
            "Esta actividad no está esperando confirmación.");
  EXPECT_EQ(h.err("decline_activity", {{"id", "nadie"}}), "La actividad no existe.");

  // A question of the AI: left unanswered, by either command.
  for (const char* command : {"decline_activity", "cancel_activity"}) {
    fake.respond({});
    fake.script({question("¿Qué carpeta?")});
    auto asked = h.ok("submit_prompt", submit(dir, "limpia"))["id"].get<std::string>();
    wait_status(asked, "needsClarification");
    (void)h.ok(command, {{"id", asked}});
    EXPECT_EQ(wait_status(asked, "declined")["message"], "No se ha ejecutado nada.") << command;
  }

  // Running: one Ctrl+C, the status stays until the shell reports the end.
  auto session = open_session(dir);
  auto sleeping = type(session, "sleep 30", run_running)["id"].get<std::string>();
  EXPECT_TRUE(h.ok("cancel_activity", {{"id", sleeping}}).is_null());
  auto ended = wait_status(sleeping, "cancelled");
  EXPECT_FALSE(ended["runs"].back()["running"]);
  auto after = type(session, "echo sigue", run_ended);
  EXPECT_EQ(after["status"], "succeeded") << "the terminal is usable again";

  // Finished ones stay as they are, and so does the late answer's activity (its answer went out
  // long before the runs above).
  for (const auto& id : {asking, proposed, sleeping, after["id"].get<std::string>()}) {
    auto before = stored(id).value();
    auto n = snapshots_of(id);
    EXPECT_TRUE(h.ok("cancel_activity", {{"id", id}}).is_null());
    EXPECT_EQ(stored(id).value(), before);
    EXPECT_EQ(snapshots_of(id), n);
  }
  auto late = stored(asking).value();
  EXPECT_EQ(late["status"], "cancelled");
  EXPECT_TRUE(late["attempts"].empty());
  EXPECT_TRUE(late["details"].empty());
}

// Under "auto" a proposal is typed as soon as it arrives. A cancel at any moment of that, in a
// new terminal or an idle one, ends the activity: before the line reaches a prompt it is
// dropped and the activity is cancelled at once; once typed, the shell's answer to the Ctrl+C
// ends it. The delays only spread the cancels over the dispatch; each case must end whatever
// moment it lands on.
TEST_F(Requests, ACancelAtAnyMomentOfAnAutomaticDispatchEndsTheActivity) {
  auto& h = start({{"aiAutonomy", "auto"}});
  std::mutex mutex;
  std::condition_variable asked;
  int requests = 0;
  fake.respond([&](const test::SeenRequest&) {
    {
      std::lock_guard lock(mutex);
      ++requests;
    }
    asked.notify_all();
    return proposal("sleep 30");
  });
  struct Case {
    int delay_ms;
    bool fresh_terminal;
  };
  const Case cases[] = {{0, true},  {1, true},  {2, true},   {4, true},   {8, true},
                        {15, true}, {25, true}, {40, true},  {0, false},  {1, false},
                        {3, false}, {6, false}, {12, false}, {25, false}, {40, false}};
  auto reused = folder("reutilizada");
  auto idle = open_session(reused);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.delay_ms << " ms, " << (c.fresh_terminal ? "new" : "idle") << " terminal");
    auto dir = c.fresh_terminal ? folder("nueva-" + std::to_string(n)) : reused;
    Json extra = c.fresh_terminal ? Json::object() : Json{{"terminal", idle}};
    int seen = 0;
    {
      std::lock_guard lock(mutex);
      seen = requests;
    }
    auto id = h.ok("submit_prompt", submit(dir, "espera", extra))["id"].get<std::string>();
    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(asked.wait_for(lock, 20s, [&] { return requests > seen; }));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(c.delay_ms));
    EXPECT_TRUE(h.ok("cancel_activity", {{"id", id}}).is_null());
    auto ended = wait_finished(id);
    ASSERT_FALSE(ended.is_null()) << stored(id).value_or(Json()).dump();
    EXPECT_EQ(ended["status"], "cancelled") << ended.dump();
    for (const auto& run : ended["runs"]) EXPECT_FALSE(run["running"]) << ended.dump();
    // No terminal stays taken by it (the terminal is let go just after the activity's end).
    auto taken = [&] {
      auto state = h.ok("get_app_state");
      for (const auto& s : state["sessions"])
        if (s["busy"] == id) return true;
      return false;
    };
    EXPECT_TRUE(test::eventually([&] { return !taken(); }));
    ++n;
  }
  // The idle terminal took every cancel and still runs what it is given.
  auto after = type(idle, "echo sigue", run_ended);
  EXPECT_EQ(after["status"], "succeeded");
}

TEST_F(Requests, DismissAndClearInAPlainFolder) {
  auto& h = start();
  auto dir = folder("proyecto");
  auto session = open_session(dir);
  auto done = type(session, "echo uno", run_ended)["id"].get<std::string>();
  auto running = type(session, "sleep 30", run_running)["id"].get<std::string>();

  // The terminal that runs the dismissed activity goes with it.
  EXPECT_TRUE(h.ok("dismiss_activity", {{"id", running}}).is_null());
  EXPECT_TRUE(got("removed", running));
  EXPECT_TRUE(got("sessionClosed", session));
  EXPECT_FALSE(stored(running));
  EXPECT_EQ(h.err("term_write", {{"id", session}, {"data", "x"}}),
            "Esa terminal ya no está abierta.");
  EXPECT_TRUE(h.ok("dismiss_activity", {{"id", "nadie"}}).is_null());
  EXPECT_TRUE(stored(done));

  // Clearing removes every activity with its logs and closes every terminal of the folder.
  auto second = open_session(dir);
  auto third = open_session(dir);
  auto busy = type(third, "sleep 30", run_running)["id"].get<std::string>();
  EXPECT_TRUE(h.ok("clear_folder", {{"folder", dir}}).is_null());
  for (const auto& id : {done, busy}) EXPECT_FALSE(stored(id)) << id;
  for (const auto& id : {second, third}) EXPECT_TRUE(got("sessionClosed", id)) << id;
  ASSERT_TRUE(fs::is_directory(data_dir() / "outputs"));
  for (const auto& entry : fs::directory_iterator(data_dir() / "outputs"))
    for (const auto& id : {done, busy, running})
      EXPECT_FALSE(entry.path().filename().string().starts_with(id)) << entry.path();
}

TEST_F(Requests, DismissAndClearInAWorkspace) {
  auto& h = start();
  auto dir = folder("proyecto");
  auto ws =
      h.ok("create_workspace", {{"dir", dir}, {"name", nullptr}})["folder"].get<std::string>();
  auto session = open_session(ws);
  auto done = type(session, "echo uno", run_ended)["id"].get<std::string>();
  auto running = type(session, "sleep 30", run_running)["id"].get<std::string>();

  // The command is interrupted and the terminal stays.
  EXPECT_TRUE(h.ok("dismiss_activity", {{"id", running}}).is_null());
  EXPECT_TRUE(got("removed", running));
  EXPECT_TRUE(never_got("sessionClosed", session));
  auto next = type(session, "echo sigue", run_ended);
  EXPECT_EQ(next["status"], "succeeded");

  // Clearing keeps what a terminal is running, and every terminal.
  auto busy = type(session, "sleep 31", run_running)["id"].get<std::string>();
  EXPECT_TRUE(h.ok("clear_folder", {{"folder", ws}}).is_null());
  EXPECT_FALSE(stored(done));
  EXPECT_FALSE(stored(next["id"].get<std::string>()));
  ASSERT_TRUE(stored(busy));
  EXPECT_EQ(stored(busy).value()["status"], "running");
  EXPECT_TRUE(never_got("sessionClosed", session));
  EXPECT_TRUE(h.ok("cancel_activity", {{"id", busy}}).is_null());
  wait_status(busy, "cancelled");
}

TEST_F(Requests, RenameTakesOneLineOfAtMost80Characters) {
  fake.script({answer("Hecho.")});
  auto& h = start();
  auto id = h.ok("submit_prompt", submit(folder("proyecto"), "hola"))["id"].get<std::string>();
  std::string eighty;
  for (int i = 0; i < 80; ++i) eighty += "ñ";
  const std::string too_long = eighty + "a";
  const std::string bad = "El nombre debe ser una línea de 80 caracteres como mucho.";
  struct Case {
    const char* name;
    std::string title;
    Json custom;  // the stored custom title; null for a refusal
    std::string error;
  };
  const Case cases[] = {
      {"trimmed", "  Mi tarea \n", "Mi tarea", ""},
      {"exactly 80 characters", eighty, eighty, ""},
      {"81 characters", too_long, nullptr, bad},
      {"a line break between two words", "dos\nlíneas", nullptr, bad},
      {"a carriage return inside", "dos\rlíneas", nullptr, bad},
      {"only spaces removes it", "   ", nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto before = stored(id).value()["customTitle"];
    auto r = h.call("rename_activity", {{"id", id}, {"title", c.title}});
    if (!c.error.empty()) {
      EXPECT_EQ(r["err"], c.error);
      EXPECT_EQ(stored(id).value()["customTitle"], before);
      continue;
    }
    ASSERT_TRUE(r.contains("ok")) << r;
    EXPECT_EQ(r["ok"]["customTitle"], c.custom);
    EXPECT_EQ(r["ok"]["title"], stored(id).value()["title"]);
  }
  EXPECT_EQ(h.err("rename_activity", {{"id", "nadie"}, {"title", "x"}}),
            "Ese bloque ya no existe.");
}

}  // namespace
}  // namespace tevask
