// The user's answers to a running agent task, through the engine's page commands: approving a
// tool call, pausing and correcting the task, answering a folder read.
#include "engine/agent/approvals.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "agent/runner.hpp"
#include "base/text.hpp"
#include "engine/command_fixture.hpp"

namespace tevask::engine {
namespace {

using activities::Proposal;
using activities::ReadTool;
using settings::AiReadAccess;
using test::local_call;
namespace fs = std::filesystem;

class Approvals : public test::EngineCommands {
 protected:
  std::string waiting_for(const Proposal& p) {
    return make(ActivityStatus::AwaitingConfirmation, [&](Activity& a) {
      a.agent.pending = p;
      a.title = "Revisa la operación";
    });
  }
  Result<Json> approve(const std::string& id, bool allow, const Proposal& p) {
    return call(
        "approve_agent",
        {{"id", id},
         {"allow", allow},
         {"proposal", {{"name", p.name}, {"args", p.args}, {"destination", p.destination}}}});
  }
  Proposal create_file(std::string name = "nota.txt") {
    Json args = Json::object();
    args["ruta"] = std::move(name);
    args["contenido"] = "hola";
    return {"crear_archivo", args, folder};
  }
  static bool answered(const Activity& a) { return a.status == ActivityStatus::NeedsClarification; }
};

TEST_F(Approvals, AllowRunsTheStoredToolAndTheTaskGoesOn) {
  fake.script({local_call("pedir_aclaracion", {{"pregunta", "¿Algo más?"}})});
  auto p = create_file();
  auto id = waiting_for(p);
  // The page's copy with the members in another order is the same proposal.
  Proposal page = p;
  page.args = Json::object();
  page.args["contenido"] = "hola";
  page.args["ruta"] = "nota.txt";
  EXPECT_EQ(approve(id, true, page), Json(nullptr));

  std::ifstream written(fs::path(folder) / "nota.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "hola");
  auto a = settle(id, answered);
  ASSERT_EQ(a.reads.size(), 1u);
  EXPECT_EQ(a.reads[0].label, "crear_archivo");
  EXPECT_TRUE(a.reads[0].allowed);
  // No label for a file tool: the observation starts with the line feed.
  EXPECT_EQ(a.reads[0].observation.substr(0, 1), "\n");
  EXPECT_FALSE(a.agent.pending);
  EXPECT_FALSE(a.agent.needs_check);
  EXPECT_EQ(fake.seen().size(), 1u);  // the next step asked the model

  // A replay of the same approval (a double click) finds nothing waiting.
  EXPECT_EQ(approve(id, true, p), fail("Esta autorización ha caducado."));
  EXPECT_EQ(get(id).reads.size(), 1u);
}

TEST_F(Approvals, StaleApprovalsChangeNothing) {
  auto p = create_file();
  struct Case {
    const char* what;
    std::function<void(Activity&)> stored;
    Proposal sent;
  };
  Proposal other_args = p;
  other_args.args["contenido"] = "adiós";
  Proposal other_place = p;
  other_place.destination = "/tmp";
  Proposal other_tool = p;
  other_tool.name = "editar_archivo";
  const std::vector<Case> cases{
      {"other arguments", [&](Activity& a) { a.agent.pending = p; }, other_args},
      {"another destination", [&](Activity& a) { a.agent.pending = p; }, other_place},
      {"another tool", [&](Activity& a) { a.agent.pending = p; }, other_tool},
      {"nothing pending", [](Activity&) {}, p},
      {"no longer waiting",
       [&](Activity& a) {
         a.agent.pending = p;
         a.status = ActivityStatus::Running;
       },
       p},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto id = make(ActivityStatus::AwaitingConfirmation, c.stored);
    auto before = get(id);
    EXPECT_EQ(approve(id, true, c.sent), fail("Esta autorización ha caducado."));
    EXPECT_EQ(get(id), before);
  }
  EXPECT_FALSE(fs::exists(fs::path(folder) / "nota.txt"));
  EXPECT_EQ(approve("no-such-id", true, p), fail("La actividad no existe."));
  EXPECT_TRUE(fake.seen().empty());
}

TEST_F(Approvals, DenialsAndToolsNoLongerPermittedGiveTheModelTheRefusal) {
  struct Case {
    const char* what;
    Proposal proposal;
    bool allow;
    std::function<void(settings::Settings&)> after;  // changed while the proposal waited
  };
  const std::vector<Case> cases{
      {"denied by the user", create_file("a.txt"), false, [](settings::Settings&) {}},
      {"file tools switched off", create_file("b.txt"), true,
       [](settings::Settings& s) { s.ai_read_access = AiReadAccess::Never; }},
      {"web switched off",
       {"leer_web", {{"url", "https://docs.example/"}}, "https://docs.example/"},
       true,
       [](settings::Settings& s) { s.agent.web = false; }},
      {"another MCP server",
       {"usar_mcp", {{"herramienta", "x"}, {"argumentos", "{}"}}, "https://mcp.example/"},
       true,
       [](settings::Settings& s) { s.agent.mcp_url = "https://otro.example/"; }},
      {"MCP server cleared",
       {"listar_mcp", Json::object(), "https://mcp.example/"},
       true,
       [](settings::Settings& s) { s.agent.mcp_url.clear(); }},
      {"search address set since",
       {"buscar_web", {{"consulta", "x"}}, ""},
       true,
       [](settings::Settings& s) { s.agent.search_url = "https://searx.example/search"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settings([](settings::Settings& s) {
      s = settings::Settings{};
      s.agent.web = true;
      s.agent.mcp_url = "https://mcp.example/";
    });
    Proposal p = c.proposal;
    if (p.name == "buscar_web")  // the destination the proposal was made with
      p.destination =
          agent::remote_tool_proposal(p.name, p.args, "", state->settings->snapshot().agent)
              .destination;
    settings(c.after);
    fake.script({local_call("pedir_aclaracion", {{"pregunta", "¿Y ahora?"}})});
    auto id = waiting_for(p);
    EXPECT_EQ(approve(id, c.allow, p), Json(nullptr));
    auto a = settle(id, answered);
    ASSERT_EQ(a.reads.size(), 1u);
    EXPECT_EQ(a.reads[0].label, p.name);
    EXPECT_FALSE(a.reads[0].allowed);
    EXPECT_EQ(a.reads[0].observation,
              "Error: Permiso denegado. No intentes la misma operación por otra vía.");
    EXPECT_TRUE(a.agent.needs_check);
  }
  EXPECT_FALSE(fs::exists(fs::path(folder) / "a.txt"));
  EXPECT_FALSE(fs::exists(fs::path(folder) / "b.txt"));
}

TEST_F(Approvals, PauseHoldsTheTaskAndACorrectionDropsTheAnswerInFlight) {
  auto id = make(ActivityStatus::Interpreting);
  ASSERT_EQ(call("control_agent", {{"id", id}, {"paused", true}, {"change", ""}}), Json(nullptr));
  // The first answer is held until the test has made its correction.
  std::promise<void> corrected;
  auto held = corrected.get_future().share();
  std::atomic<int> asked{0};
  fake.respond([&, held](const test::SeenRequest&) {
    if (++asked == 1) {
      (void)held.wait_for(std::chrono::seconds(60));
      return local_call("pedir_aclaracion", {{"pregunta", "¿Primera?"}});
    }
    return local_call("pedir_aclaracion", {{"pregunta", "¿Segunda?"}});
  });
  spawn_agent_step(state, id, ai::Provider::Local, "modelo", std::chrono::milliseconds(0));
  // Room for a paused step to ask wrongly; a slower machine only makes this look longer.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(fake.seen().empty()) << "a paused task asked the model";

  ASSERT_EQ(call("control_agent", {{"id", id}, {"paused", false}, {"change", ""}}), Json(nullptr));
  ASSERT_TRUE(test::eventually([&] { return !fake.seen().empty(); }));
  ASSERT_EQ(fake.seen().size(), 1u);
  // The first answer is still on its way: the correction makes it stale.
  ASSERT_EQ(call("control_agent", {{"id", id}, {"paused", false}, {"change", "  usa pnpm "}}),
            Json(nullptr));
  corrected.set_value();
  auto a = settle(id, answered);
  EXPECT_EQ(a.message, "¿Segunda?");
  auto seen = fake.seen();
  ASSERT_EQ(seen.size(), 2u);
  const std::string user = seen[1].json()["messages"][1]["content"];
  EXPECT_NE(user.find("\nCorrecciones posteriores del usuario: [\"usa pnpm\"]"), std::string::npos);
  EXPECT_EQ(a.agent.revision, 1u);
}

TEST_F(Approvals, ControlAgentLimitsAndRefusals) {
  auto id = make(ActivityStatus::Running, [](Activity& a) { a.auto_run = true; });
  auto control = [&](const std::string& target, bool paused, std::string change) {
    return call("control_agent", {{"id", target}, {"paused", paused}, {"change", change}});
  };
  EXPECT_EQ(control(id, true, std::string(8001, 'x')),
            fail("Demasiadas correcciones en esta tarea."));
  EXPECT_FALSE(get(id).agent.paused);                       // a refused call does not even pause
  EXPECT_EQ(control(id, true, " \u3000 "), Json(nullptr));  // Unicode spaces: no correction
  EXPECT_EQ(get(id).agent.revision, 0u);
  EXPECT_TRUE(get(id).auto_run);
  for (int i = 0; i < 12; ++i) ASSERT_EQ(control(id, true, "c" + std::to_string(i)), Json(nullptr));
  EXPECT_FALSE(get(id).auto_run);
  auto before = get(id);
  EXPECT_EQ(control(id, false, "la 13"), fail("Demasiadas correcciones en esta tarea."));
  EXPECT_EQ(get(id), before);
  EXPECT_EQ(control(id, false, ""), Json(nullptr));  // resuming is still allowed
  EXPECT_FALSE(get(id).agent.paused);
  EXPECT_EQ(get(id).agent.changes.size(), 12u);

  struct Case {
    const char* what;
    std::string id;
  };
  const Case refused[] = {
      {"waiting for an approval", make(ActivityStatus::AwaitingConfirmation)},
      {"a failure explanation",
       make(ActivityStatus::Interpreting, [](Activity& a) { a.explain = "Comando: x"; })},
      {"a command from the page", make(ActivityStatus::Running, {}, activities::Origin::quick())},
      {"finished", make(ActivityStatus::Succeeded)},
  };
  for (const auto& c : refused)
    EXPECT_EQ(control(c.id, true, "x"), fail("La tarea ya no está en marcha.")) << c.what;
  EXPECT_EQ(control("no-such-id", true, ""), fail("La actividad no existe."));
}

class ReadAnswers : public test::EngineCommands {
 protected:
  void SetUp() override {
    EngineCommands::SetUp();
    std::ofstream(fs::path(folder) / "léeme.txt") << "hola\n";
    settings([](settings::Settings& s) { s.ai_read_access = AiReadAccess::Ask; });
    fake.script({local_call("pedir_aclaracion", {{"pregunta", "¿Sigo?"}})});
  }
  std::string waiting_read() {
    return make(ActivityStatus::AwaitingConfirmation, [](Activity& a) {
      a.read_request = activities::ReadRequest{ReadTool::list(".", std::nullopt), "Ver ."};
    });
  }
  Result<Json> answer(const std::string& id, bool allow, Json always) {
    Json args = {{"id", id}, {"allow", allow}};
    if (!always.is_discarded()) args["always"] = std::move(always);
    return call("answer_read", std::move(args));
  }
  static bool answered(const Activity& a) { return a.status == ActivityStatus::NeedsClarification; }
};

TEST_F(ReadAnswers, AllowReadsRefuseRecordsAndAlwaysStopsAsking) {
  struct Case {
    const char* what;
    bool allow;
    Json always;
    bool read;
    AiReadAccess access;
  };
  const std::vector<Case> cases{
      {"allow", true, Json(Json::value_t::discarded), true, AiReadAccess::Ask},
      {"allow, always null", true, nullptr, true, AiReadAccess::Ask},
      {"refuse, even with always", false, true, false, AiReadAccess::Ask},
      {"allow always", true, true, true, AiReadAccess::Allow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto id = waiting_read();
    EXPECT_EQ(answer(id, c.allow, c.always), Json(nullptr));
    auto a = settle(id, answered);
    EXPECT_FALSE(a.read_request);
    ASSERT_EQ(a.reads.size(), 1u);
    EXPECT_EQ(a.reads[0].allowed, c.read);
    if (c.read) {
      EXPECT_NE(a.reads[0].observation.find("léeme.txt"), std::string::npos);
    } else {
      EXPECT_EQ(a.reads[0].label, "Ver .");
      EXPECT_EQ(a.reads[0].observation,
                "El usuario no ha permitido esta consulta: decide sin ella o pide una "
                "aclaración.");
    }
    EXPECT_EQ(state->settings->snapshot().ai_read_access, c.access);
    // Of two answers to one request only the first acts.
    EXPECT_EQ(answer(id, true, true), fail("Esta petición no está esperando permiso."));
  }
}

TEST_F(ReadAnswers, AnswersForAnythingElseAreRefused) {
  struct Case {
    const char* what;
    std::string id;
    std::string sentence;
  };
  auto request = activities::ReadRequest{ReadTool::view("léeme.txt"), "Ver léeme.txt"};
  const std::vector<Case> cases{
      {"waiting for a command", make(ActivityStatus::AwaitingConfirmation),
       "Esta petición no está esperando permiso."},
      {"a read but not waiting",
       make(ActivityStatus::Interpreting, [&](Activity& a) { a.read_request = request; }),
       "Esta petición no está esperando permiso."},
      {"not from the AI",
       make(
           ActivityStatus::AwaitingConfirmation, [&](Activity& a) { a.read_request = request; },
           activities::Origin::quick()),
       "Esta petición no viene de la IA."},
      {"unknown", "no-such-id", "La actividad no existe."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto before = state->activities->get_activity(c.id);
    EXPECT_EQ(answer(c.id, true, true), fail(c.sentence));
    EXPECT_EQ(state->activities->get_activity(c.id), before);
  }
  EXPECT_EQ(state->settings->snapshot().ai_read_access, AiReadAccess::Ask);
  EXPECT_TRUE(fake.seen().empty());
}

}  // namespace
}  // namespace tevask::engine
