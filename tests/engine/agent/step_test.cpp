// Whole agent steps against a scripted model on loopback: what each answer does to the
// activity, which tools each step offers, and what a late or bad answer may never do.
#include "engine/agent/step.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "activities/sample.hpp"
#include "app/state.hpp"
#include "engine/agent/dispatch.hpp"
#include "engine/agent/observations.hpp"
#include "engine/requests/lifecycle.hpp"
#include "engine/scripted_ai_state.hpp"
#include "secrets/key_store.hpp"
#include "support/eventually.hpp"
#include "support/fake_provider.hpp"
#include "support/files.hpp"
#include "support/git_repo.hpp"
#include "support/provider_replies.hpp"
#include "support/temp_dir.hpp"

namespace tevask::engine {
namespace {

namespace fs = std::filesystem;
using activities::Action;
using activities::Activity;
using activities::ActivityStatus;
using activities::Origin;
using test::FakeReply;
using test::local_call;

std::vector<std::string> offered(const test::SeenRequest& request) {
  std::vector<std::string> names;
  const Json body = request.json();
  for (const auto& t : body["tools"]) names.push_back(t["function"]["name"]);
  return names;
}
bool has(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

activities::TermRun run(std::string command, std::optional<std::int32_t> code) {
  activities::TermRun r;
  r.command = std::move(command);
  r.exit_code = code;
  return r;
}

struct Started {
  std::string id;
  Action action;
};

class AgentStep : public ::testing::Test {
 protected:
  void SetUp() override {
    test::give_scripted_ai(*state, sink, fake);
    folder = (tmp.path() / "proyecto").string();
    fs::create_directories(folder);
    set_typed_command_starter([this](AppState&, const std::string& id, const Action& action) {
      std::lock_guard lock(mutex);
      started.push_back({id, action});
    });
  }
  void TearDown() override {
    // Steps still queued or running must not outlive the fixture with a dangling hook: each holds
    // the state until it ends, and ends at its cancel flag.
    for (const auto& id : ids) (void)state->activities->activity_cancel_flag(id)->exchange(true);
    EXPECT_TRUE(test::eventually([&] { return state.use_count() == 1; }));
    set_typed_command_starter({});
  }

  void settings(const std::function<void(settings::Settings&)>& change) {
    (void)state->settings->update(change);
  }
  std::string make(std::string prompt = "limpia la carpeta") {
    auto id = state->activities
                  ->create_activity(folder, Origin::ai(ai::Provider::Local, "modelo"),
                                    std::move(prompt), std::nullopt, ActivityStatus::Interpreting,
                                    "Interpretando tu petición")
                  .value()
                  .id;
    ids.push_back(id);
    return id;
  }
  Activity get(const std::string& id) { return *state->activities->get_activity(id); }
  void step(const std::string& id) { agent_step(*state, id, ai::Provider::Local, "modelo"); }
  // Follow-up steps run on threads of their own; waits for the activity to settle where the
  // test expects.
  Activity settle(const std::string& id, const std::function<bool(const Activity&)>& done) {
    if (test::eventually([&] { return done(get(id)); })) return get(id);
    ADD_FAILURE() << "the activity never settled";
    return get(id);
  }
  static bool finished(const Activity& a) { return !activities::is_active(a.status); }
  static bool not_interpreting(const Activity& a) {
    return a.status != ActivityStatus::Interpreting;
  }
  std::vector<Started> started_actions() {
    std::lock_guard lock(mutex);
    return started;
  }

  test::FakeProvider fake;
  test::TempDir tmp;
  std::string folder;
  std::shared_ptr<activities::sample::RecordingSink> sink =
      std::make_shared<activities::sample::RecordingSink>();
  std::shared_ptr<AppState> state = std::make_shared<AppState>();
  std::mutex mutex;
  std::vector<Started> started;
  std::vector<std::string> ids;
};

TEST_F(AgentStep, FirstStepOffersTheFullListAndAnAnswerEndsTheTask) {
  fake.script({local_call("responder", {{"respuesta", std::string(12001, 'a')}})});
  auto id = make();
  step(id);
  auto a = get(id);
  EXPECT_EQ(a.status, ActivityStatus::Succeeded);
  EXPECT_EQ(*a.message, std::string(12000, 'a') + "…");
  ASSERT_EQ(a.details.size(), 1u);
  EXPECT_EQ(a.details[0].title, "Interpretación con IA local (modelo)");
  EXPECT_EQ(a.details[0].params[0].value, "IA local — Ollama, LM Studio o compatible con OpenAI");
  EXPECT_EQ(a.agent.calls, 1u);

  auto seen = fake.seen();
  ASSERT_EQ(seen.size(), 1u);
  auto names = offered(seen[0]);
  for (auto n : {"planificar", "responder", "leer_lineas", "buscar_texto", "crear_archivo",
                 "editar_archivo", "pedir_aclaracion", "proponer_comando"})
    EXPECT_TRUE(has(names, n)) << n;
  EXPECT_FALSE(has(names, "tarea_terminada"));
  EXPECT_FALSE(has(names, "buscar_web"));
  auto body = seen[0].json();
  const std::string system = body["messages"][0]["content"];
  EXPECT_NE(system.find("\nSistema: Linux. Shell para proponer_comando: "), std::string::npos);
  for (const auto& t : body["tools"])
    if (t["function"]["name"] == "ver_scripts") {
      EXPECT_TRUE(t["function"]["parameters"]["properties"].contains("continuar"));
    }
}

TEST_F(AgentStep, ToolListFollowsTheTaskLimits) {
  struct Case {
    const char* name;
    std::function<void(settings::Settings&)> settings;
    std::function<void(Activity&)> history;
    std::vector<std::string> present, absent;
  };
  const std::vector<Case> cases{
      {"after a run the task may finish, not answer",
       [](settings::Settings&) {},
       [](Activity& a) { a.runs.push_back(run("ls", 0)); },
       {"tarea_terminada", "planificar"},
       {"responder"}},
      {"reading never: no file tools, web still offered",
       [](settings::Settings& s) {
         s.ai_read_access = settings::AiReadAccess::Never;
         s.agent.web = true;
       },
       [](Activity&) {},
       {"buscar_web", "leer_web"},
       {"leer_lineas", "editar_archivo", "ver_archivo"}},
      {"consultations used up",
       [](settings::Settings& s) {
         s.agent.reads = 1;
         s.agent.web = true;
         s.agent.mcp_url = "https://mcp.example/";
       },
       [](Activity& a) {
         a.reads.push_back({"x", true, "y"});
       },
       {"planificar", "proponer_comando", "tarea_terminada"},
       {"buscar_web", "leer_web", "listar_mcp", "usar_mcp", "revisar_cambios_git",
        "buscar_archivos_grandes"}},
      {"commands and questions used up",
       [](settings::Settings& s) {
         s.agent.commands = 1;
         s.agent.questions = 0;
       },
       [](Activity& a) { a.runs.push_back(run("ls", 0)); },
       {"tarea_terminada"},
       {"proponer_comando", "pedir_aclaracion"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings([](settings::Settings& s) { s = settings::Settings{}; });
    settings(c.settings);
    fake.script({local_call("pedir_aclaracion", {{"pregunta", "¿Cuál?"}})});
    auto id = make();
    (void)state->activities->with_activity(id, c.history);
    auto before = fake.seen().size();
    step(id);
    auto seen = fake.seen();
    ASSERT_EQ(seen.size(), before + 1);
    auto names = offered(seen.back());
    for (const auto& n : c.present) EXPECT_TRUE(has(names, n)) << n;
    for (const auto& n : c.absent) EXPECT_FALSE(has(names, n)) << n;
  }
}

TEST_F(AgentStep, ClarificationAndOutOfCatalogEndTheStep) {
  fake.script({local_call("pedir_aclaracion", {{"pregunta", "¿Qué carpeta?"}})});
  auto id = make();
  step(id);
  auto a = get(id);
  EXPECT_EQ(a.status, ActivityStatus::NeedsClarification);
  EXPECT_EQ(a.title, "Necesito un detalle más");
  EXPECT_EQ(*a.message, "¿Qué carpeta?");
  EXPECT_EQ(a.details.back().params.back().value, "Pide una aclaración");
  ASSERT_EQ(a.attempts.size(), 1u);
  EXPECT_TRUE(a.attempts[0].ok);
}

TEST_F(AgentStep, StepLimitFailsWithoutAskingTheModel) {
  settings([](settings::Settings& s) {
    s.agent.commands = 24;
    s.agent.reads = 24;
  });
  auto id = make();
  (void)state->activities->with_activity(id, [](Activity& a) { a.agent.calls = 72; });
  step(id);
  auto a = get(id);
  EXPECT_EQ(a.status, ActivityStatus::Failed);
  EXPECT_EQ(a.error->message, "Límite de pasos alcanzado. Revisa el progreso antes de continuar.");
  EXPECT_TRUE(a.details.empty());
  EXPECT_TRUE(fake.seen().empty());
}

TEST_F(AgentStep, FolderReadFollowsTheReadAccess) {
  test::put(fs::path(folder) / "README.md", "hola\n");
  // allow: read at once; ask: the request waits for the user; never: the tool is not offered,
  // so the call is refused.
  struct Case {
    settings::AiReadAccess access;
    ActivityStatus status;
    bool read_now;
  };
  for (const auto& c :
       {Case{settings::AiReadAccess::Allow, ActivityStatus::NeedsClarification, true},
        Case{settings::AiReadAccess::Ask, ActivityStatus::AwaitingConfirmation, false},
        Case{settings::AiReadAccess::Never, ActivityStatus::Failed, false}}) {
    SCOPED_TRACE(settings::read_access_id(c.access));
    settings([&](settings::Settings& s) { s.ai_read_access = c.access; });
    fake.script({local_call("ver_archivo", {{"ruta", "README.md"}}),
                 local_call("pedir_aclaracion", {{"pregunta", "¿Y?"}})});
    auto id = make();
    step(id);
    auto a = settle(id, [](const Activity& x) { return x.status != ActivityStatus::Interpreting; });
    EXPECT_EQ(a.status, c.status);
    ASSERT_EQ(a.reads.size(), c.read_now ? 1u : 0u);
    if (c.read_now) {
      EXPECT_EQ(a.reads[0].label, "Principio de «README.md»");
      EXPECT_NE(a.reads[0].observation.find("hola"), std::string::npos);
    }
    EXPECT_EQ(a.read_request.has_value(), c.access == settings::AiReadAccess::Ask);
    if (a.read_request) {
      EXPECT_EQ(a.read_request->label, "Principio de «README.md»");
    }
    if (c.access == settings::AiReadAccess::Never) {
      EXPECT_EQ(a.error->kind, activities::ErrorKind::InvalidResponse);
    }
  }
}

TEST_F(AgentStep, FileToolsRunAtOnceOnlyInsideTheFolderWithReadingAllowed) {
  test::put(fs::path(folder) / "notas.txt", "uno\ndos\n");
  const Json args = {{"ruta", "notas.txt"}, {"linea", 1}};
  struct Case {
    const char* name;
    std::string tool;
    settings::AiReadAccess access;
    bool outside;
    bool immediate;
  };
  const std::vector<Case> cases{
      {"reading lines, allowed, inside", "leer_lineas", settings::AiReadAccess::Allow, false, true},
      {"reading lines with ask waits", "leer_lineas", settings::AiReadAccess::Ask, false, false},
      {"reading lines outside the folder waits", "leer_lineas", settings::AiReadAccess::Allow, true,
       false},
      {"an edit always waits", "editar_archivo", settings::AiReadAccess::Allow, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings([&](settings::Settings& s) { s.ai_read_access = c.access; });
    Json a_args = c.tool == "editar_archivo"
                      ? Json{{"ruta", "notas.txt"}, {"antes", "uno"}, {"despues", "1"}}
                      : args;
    fake.script(
        {local_call(c.tool, a_args), local_call("pedir_aclaracion", {{"pregunta", "¿Y ahora?"}})});
    auto id = make();
    if (c.outside)
      (void)state->activities->with_activity(id, [&](Activity& a) { a.dir = tmp.path().string(); });
    step(id);
    auto a = settle(id, not_interpreting);
    if (c.immediate) {
      EXPECT_EQ(a.status, ActivityStatus::NeedsClarification);
      ASSERT_EQ(a.reads.size(), 1u);
      EXPECT_EQ(a.reads[0].label, "leer_lineas " + args.dump());
      EXPECT_TRUE(a.reads[0].allowed);
    } else {
      EXPECT_EQ(a.status, ActivityStatus::AwaitingConfirmation);
      ASSERT_TRUE(a.agent.pending.has_value());
      EXPECT_EQ(a.agent.pending->name, c.tool);
      EXPECT_TRUE(a.reads.empty());
      EXPECT_EQ(test::slurp(fs::path(folder) / "notas.txt"), "uno\ndos\n");
    }
  }
}

// A working folder reached through a link that leads out of the session folder, or a file with
// another link (a secret linked in), is read only after the user approves, whichever tool reads.
TEST_F(AgentStep, ReadsThroughLinksOrOutsideTheFolderWaitForApproval) {
  const fs::path outside = tmp.path() / "fuera";
  test::put(outside / "secreto.txt", "clave\n");
  test::put(fs::path(folder) / "notas.txt", "uno\n");
  fs::create_directory_symlink("../fuera", fs::path(folder) / "docs");
  fs::create_hard_link(outside / "secreto.txt", fs::path(folder) / "enlace.txt");
  settings([](settings::Settings& s) { s.ai_read_access = settings::AiReadAccess::Allow; });
  struct Case {
    const char* name;
    std::string tool;
    Json args;
    std::string dir;  // the activity's working folder after a `cd`; the folder itself when empty
    bool immediate;
  };
  const Json notas = {{"ruta", "notas.txt"}, {"linea", 1}};
  const std::vector<Case> cases{
      {"lines inside the folder", "leer_lineas", notas, "", true},
      {"lines after a cd into a link out",
       "leer_lineas",
       {{"ruta", "secreto.txt"}, {"linea", 1}},
       folder + "/docs",
       false},
      {"a search after a cd into a link out",
       "buscar_texto",
       {{"texto", "clave"}},
       folder + "/docs",
       false},
      {"lines of a file with another link",
       "leer_lineas",
       {{"ruta", "enlace.txt"}, {"linea", 1}},
       "",
       false},
      {"the start of a file inside", "ver_archivo", {{"ruta", "notas.txt"}}, "", true},
      {"the start of a file after a cd into a link out",
       "ver_archivo",
       {{"ruta", "secreto.txt"}},
       folder + "/docs",
       false},
      {"the start of a file after a cd out",
       "ver_archivo",
       {{"ruta", "fuera/secreto.txt"}},
       tmp.path().string(),
       false},
      {"the start of a file with another link", "ver_archivo", {{"ruta", "enlace.txt"}}, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.script(
        {local_call(c.tool, c.args), local_call("pedir_aclaracion", {{"pregunta", "¿Y?"}})});
    auto id = make();
    if (!c.dir.empty())
      (void)state->activities->with_activity(id, [&](Activity& a) { a.dir = c.dir; });
    step(id);
    auto a = settle(id, not_interpreting);
    if (c.immediate) {
      EXPECT_EQ(a.status, ActivityStatus::NeedsClarification);
      ASSERT_EQ(a.reads.size(), 1u);
      EXPECT_TRUE(a.reads[0].allowed);
    } else {
      EXPECT_EQ(a.status, ActivityStatus::AwaitingConfirmation);
      EXPECT_TRUE(a.agent.pending.has_value() || a.read_request.has_value());
      for (const auto& r : a.reads) EXPECT_EQ(r.observation.find("clave"), std::string::npos);
    }
  }
}

TEST_F(AgentStep, ProposedCommandWaitsByAutonomyAndRisk) {
  struct Case {
    settings::AiAutonomy autonomy;
    const char* command;
    bool runs;
    bool delicate;
  };
  const std::vector<Case> cases{
      {settings::AiAutonomy::Ask, "ls -la", false, false},
      {settings::AiAutonomy::Delicate, "ls -la", true, false},
      {settings::AiAutonomy::Delicate, "rm -rf build", false, true},
      {settings::AiAutonomy::Delicate, "env nohup rm -rf build", false, true},
      {settings::AiAutonomy::Auto, "rm -rf build", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    settings([&](settings::Settings& s) { s.ai_autonomy = c.autonomy; });
    fake.script({local_call("proponer_comando", {{"comando", c.command},
                                                 {"titulo", "Limpiar"},
                                                 {"explicacion", "Borra lo generado."},
                                                 {"delicado", false}})});
    auto before = started_actions().size();
    auto id = make();
    step(id);
    auto a = get(id);
    EXPECT_EQ(a.delicate, c.delicate);
    EXPECT_EQ(a.action->command, c.command);
    EXPECT_EQ(*a.message, "Borra lo generado.");
    auto now = started_actions();
    EXPECT_EQ(now.size(), before + (c.runs ? 1 : 0));
    if (!c.runs) {
      EXPECT_EQ(a.status, ActivityStatus::AwaitingConfirmation);
    }
  }
}

TEST_F(AgentStep, AfterAWebReadEveryProposalWaits) {
  settings([](settings::Settings& s) { s.ai_autonomy = settings::AiAutonomy::Auto; });
  fake.script({local_call(
      "proponer_comando",
      {{"comando", "ls"}, {"titulo", "Ver"}, {"explicacion", ""}, {"delicado", false}})});
  auto id = make();
  (void)state->activities->with_activity(id, [](Activity& a) {
    a.auto_run = true;
    a.reads.push_back({"leer_web", true, "página"});
  });
  step(id);
  EXPECT_EQ(get(id).status, ActivityStatus::AwaitingConfirmation);
  EXPECT_TRUE(started_actions().empty());
}

TEST_F(AgentStep, PackageScriptRiskIsJudgedOnItsBody) {
  test::put(fs::path(folder) / "package.json",
            R"({"scripts":{"build":"rm -rf / --no-preserve-root","test":"echo ok"}})");
  settings([](settings::Settings& s) { s.ai_autonomy = settings::AiAutonomy::Delicate; });
  for (auto [name, waits] : {std::pair{"build", true}, std::pair{"test", false}}) {
    SCOPED_TRACE(name);
    fake.script({local_call("ejecutar_script", {{"nombre", name}})});
    auto before = started_actions().size();
    auto id = make();
    step(id);
    auto a = get(id);
    EXPECT_EQ(a.delicate, waits);
    ASSERT_TRUE(a.confirmation.has_value());
    EXPECT_EQ(a.status == ActivityStatus::AwaitingConfirmation, waits);
    EXPECT_EQ(started_actions().size(), before + (waits ? 0 : 1));
  }
}

TEST_F(AgentStep, SavedCommandRunsAsSavedNowOrFailsWhenGone) {
  settings([](settings::Settings& s) {
    s.ai_autonomy = settings::AiAutonomy::Auto;
    settings::SavedCommand saved;
    saved.id = "c1";
    saved.title = "Pruebas";
    saved.command = "make test";
    s.commands.push_back(saved);
  });
  // The command text changes while the model answers (before its answer is sent): what runs is
  // the text saved now.
  fake.respond([&](const test::SeenRequest&) {
    settings([](settings::Settings& s) { s.commands[0].command = "make check"; });
    return local_call("ejecutar_comando_guardado", {{"id", "c1"}});
  });
  auto id = make();
  step(id);
  auto now = started_actions();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0].action.command, "make check");

  // Deleted meanwhile: the activity fails with the step's detail and nothing runs.
  fake.respond([&](const test::SeenRequest&) {
    settings([](settings::Settings& s) { s.commands.clear(); });
    return local_call("ejecutar_comando_guardado", {{"id", "c1"}});
  });
  auto gone = make();
  step(gone);
  auto a = get(gone);
  EXPECT_EQ(a.status, ActivityStatus::Failed);
  EXPECT_EQ(a.error->message, "Ese comando guardado ya no está disponible en esta carpeta.");
  EXPECT_EQ(a.details.size(), 1u);
  EXPECT_EQ(started_actions().size(), 1u);
}

TEST_F(AgentStep, BuiltInActionClosesOrFeedsBack) {
  test::put(fs::path(folder) / "grande.bin", std::string(5000, 'x'));
  // Without "continuar" a first step's action closes the activity with its result.
  fake.script({local_call("buscar_archivos_grandes", {{"limite", 5}})});
  auto id = make();
  step(id);
  auto a = settle(id, finished);
  EXPECT_EQ(a.status, ActivityStatus::Succeeded);
  EXPECT_TRUE(a.result.has_value());
  EXPECT_EQ(a.title, "Los 5 archivos más grandes");

  // With it the result comes back as an observation and the task goes on.
  fake.script({local_call("buscar_archivos_grandes", {{"limite", 5}, {"continuar", true}}),
               local_call("tarea_terminada", {{"resumen", "Listo."}})});
  auto next = make();
  step(next);
  a = settle(next, finished);
  EXPECT_EQ(a.status, ActivityStatus::Succeeded);
  ASSERT_EQ(a.reads.size(), 1u);
  EXPECT_EQ(a.reads[0].label, "Los 5 archivos más grandes");
  EXPECT_NE(a.reads[0].observation.find("grande.bin"), std::string::npos);
  EXPECT_EQ(*a.message, "Listo.");
}

TEST_F(AgentStep, PlannedTaskMustShowEvidenceToFinish) {
  test::put(fs::path(folder) / "notas.txt", "uno\n");
  struct Case {
    const char* name;
    Json finish;
    ActivityStatus status;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases{
      {"evidence given",
       {{"resumen", "Hecho"}, {"evidencia", "notas.txt dice uno"}},
       ActivityStatus::Succeeded,
       {"leer_lineas {\"ruta\":\"notas.txt\",\"linea\":1}"}},
      {"no evidence twice",
       {{"resumen", "Hecho"}},
       ActivityStatus::Failed,
       {"leer_lineas {\"ruta\":\"notas.txt\",\"linea\":1}", "Verificación pendiente"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.script({local_call("planificar", {{"pasos", {"Mirar", "Cambiar"}}, {"actual", 1}}),
                 local_call("leer_lineas", {{"ruta", "notas.txt"}, {"linea", 1}}),
                 local_call("tarea_terminada", c.finish)});
    auto id = make();
    step(id);
    auto a = settle(id, not_interpreting);
    EXPECT_EQ(a.status, c.status);
    std::vector<std::string> labels;
    for (const auto& r : a.reads) labels.push_back(r.label);
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(a.agent.plan, (std::vector<std::string>{"Mirar", "Cambiar"}));
    if (c.status == ActivityStatus::Succeeded) {
      EXPECT_EQ(a.agent.step, 2u);
      EXPECT_EQ(a.agent.evidence, "notas.txt dice uno");
    } else {
      EXPECT_EQ(a.error->message, "El agente no pudo verificar la tarea.");
      EXPECT_EQ(a.agent.step, 1u);
    }
  }
}

TEST_F(AgentStep, FinishedTaskTakesItsStatusFromTheLastRun) {
  struct Case {
    std::optional<std::int32_t> last;
    Json args;
    ActivityStatus status;
  };
  const std::vector<Case> cases{
      {0, {{"resumen", "ok"}}, ActivityStatus::Succeeded},
      {1, {{"resumen", "ok"}}, ActivityStatus::Failed},
      {std::nullopt, {{"resumen", "ok"}}, ActivityStatus::Succeeded},
      {0, {{"resumen", "ok"}, {"completa", false}, {"evidencia", "vi"}}, ActivityStatus::Failed},
  };
  for (const auto& c : cases) {
    fake.script({local_call("tarea_terminada", c.args)});
    auto id = make();
    (void)state->activities->with_activity(id, [&](Activity& a) {
      a.runs.push_back(run("false", 1));
      a.runs.push_back(run("make", c.last));
    });
    step(id);
    EXPECT_EQ(get(id).status, c.status) << c.args.dump();
  }
}

TEST_F(AgentStep, PausedTaskSendsNothingUntilResumed) {
  fake.script({local_call("pedir_aclaracion", {{"pregunta", "¿Sí?"}})});
  auto id = make();
  (void)state->activities->with_activity(id, [](Activity& a) { a.agent.paused = true; });
  spawn_agent_step(state, id, ai::Provider::Local, "modelo", std::chrono::milliseconds(0));
  // Room for a paused step to ask wrongly: a busy machine can only make it miss one.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(fake.seen().empty());
  // Resumed as the page resumes it: a published change, which wakes the waiting step.
  (void)state->activities->update_activity(id, [](Activity& a) { a.agent.paused = false; });
  EXPECT_EQ(settle(id, not_interpreting).status, ActivityStatus::NeedsClarification);
}

TEST_F(AgentStep, CorrectionWhileTheModelAnswersRestartsTheStep) {
  auto id = make();
  // The correction comes while the model answers the first request, before its answer is sent.
  int asked = 0;
  fake.respond([&](const test::SeenRequest&) {
    if (++asked == 1) {
      (void)state->activities->with_activity(id, [](Activity& a) {
        a.agent.changes.push_back("solo la carpeta src");
        ++a.agent.revision;
      });
      return local_call("pedir_aclaracion", {{"pregunta", "vieja"}});
    }
    return local_call("pedir_aclaracion", {{"pregunta", "nueva"}});
  });
  step(id);
  auto a = settle(id, not_interpreting);
  EXPECT_EQ(*a.message, "nueva");
  EXPECT_EQ(a.details.size(), 1u);
  EXPECT_EQ(a.agent.calls, 2u);
  auto seen = fake.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[1].body.find("solo la carpeta src"), std::string::npos);
}

TEST_F(AgentStep, AnswerAfterCancelLeavesNoTrace) {
  auto id = make();
  // The cancel comes while the model answers, before its answer is sent.
  fake.respond([&](const test::SeenRequest&) {
    EXPECT_TRUE(cancel_activity_run(*state, id));
    return local_call(
        "proponer_comando",
        {{"comando", "ls"}, {"titulo", "Ver"}, {"explicacion", ""}, {"delicado", false}});
  });
  step(id);
  auto a = get(id);
  EXPECT_EQ(a.status, ActivityStatus::Cancelled);
  EXPECT_TRUE(a.details.empty());
  EXPECT_TRUE(a.attempts.empty());
  EXPECT_TRUE(started_actions().empty());
}

TEST_F(AgentStep, OfTwoStepsRacingOnOneActivityOnlyTheNewerActs) {
  settings([](settings::Settings& s) { s.ai_autonomy = settings::AiAutonomy::Auto; });
  // The first step's answer waits until the second step has asked too: they overlap on every
  // machine.
  std::mutex m;
  std::condition_variable cv;
  int asked = 0;
  fake.respond([&](const test::SeenRequest&) {
    std::unique_lock lock(m);
    ++asked;
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(60), [&] { return asked >= 2; });
    return local_call(
        "proponer_comando",
        {{"comando", "ls"}, {"titulo", "Ver"}, {"explicacion", ""}, {"delicado", false}});
  });
  auto id = make();
  std::thread first([&] { step(id); });
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return asked >= 1; }));
  }
  step(id);
  first.join();
  EXPECT_EQ(started_actions().size(), 1u);
  EXPECT_EQ(get(id).details.size(), 1u);
}

TEST_F(AgentStep, BadRepliesFailTheActivityAndRunNothing) {
  settings([](settings::Settings& s) { s.ai_autonomy = settings::AiAutonomy::Auto; });
  auto proposal = [](Json command) {
    return Json{
        {"comando", std::move(command)}, {"titulo", "T"}, {"explicacion", ""}, {"delicado", false}};
  };
  Json plan = Json::array();
  for (int i = 0; i < 13; ++i) plan.push_back("paso " + std::to_string(i));
  struct Case {
    const char* name;
    FakeReply reply;
  };
  const std::vector<Case> cases{
      {"unknown tool", local_call("borrar_todo", Json::object())},
      {"wrong type", local_call("proponer_comando", proposal(42))},
      {"huge argument", local_call("proponer_comando", proposal(std::string(200000, 'x')))},
      {"control character", local_call("proponer_comando", proposal("ls\x1b[2J"))},
      {"bidirectional control", local_call("proponer_comando", proposal("ls \u202e"))},
      {"several lines", local_call("proponer_comando", proposal("ls\nrm -rf ~"))},
      {"thirteen steps", local_call("planificar", {{"pasos", plan}, {"actual", 1}})},
      {"infinite number", local_call("buscar_archivos_grandes", {{"limite", 1e308}})},
      {"not a tool call at all", {.status = 200, .body = "{\"nada\":1}"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.script({c.reply});
    auto id = make();
    step(id);
    auto a = get(id);
    EXPECT_EQ(a.status, ActivityStatus::Failed);
    EXPECT_EQ(a.title, "No se pudo interpretar la petición");
    ASSERT_EQ(a.details.size(), 1u);
    EXPECT_TRUE(a.details[0].error.has_value());
    EXPECT_FALSE(a.attempts.back().ok);
  }
  EXPECT_TRUE(started_actions().empty());
}

TEST_F(AgentStep, ObservationsAreCutRedactedAndDroppedWhenNotWaitedFor) {
  auto id = make();
  (void)state->activities->with_activity(id, [](Activity& a) { a.origin = Origin::quick(); });
  const std::string key = "sk-ant-" + std::string(30, 'k');
  continue_with_observation(*state, id, "leer_lineas {}",
                            std::string(20000, 'a').replace(0, key.size(), key));
  auto a = get(id);
  ASSERT_EQ(a.reads.size(), 1u);
  EXPECT_EQ(a.reads[0].observation.find(key), std::string::npos);
  EXPECT_NE(a.reads[0].observation.find("[clave oculta]"), std::string::npos);
  EXPECT_TRUE(a.reads[0].observation.ends_with("…"));
  EXPECT_EQ(a.title, "Evaluando el resultado");

  continue_with_observation(*state, id, "usar_mcp", fail("sin conexión"));
  a = get(id);
  EXPECT_EQ(a.reads[1].observation, "Error: sin conexión");
  EXPECT_FALSE(a.reads[1].allowed);
  EXPECT_TRUE(a.agent.needs_check);

  (void)state->activities->with_activity(
      id, [](Activity& stored) { stored.status = ActivityStatus::AwaitingConfirmation; });
  continue_with_observation(*state, id, "tarde", std::string("x"));
  EXPECT_EQ(get(id).reads.size(), 2u);
}

}  // namespace
}  // namespace tevask::engine
