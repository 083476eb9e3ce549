// Asking the AI why a command failed: the refusals of the page command, and what each answer of
// the model leaves in the explanation activity.
#include "engine/agent/explain.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/command_fixture.hpp"

namespace tevask::engine {
namespace {

using activities::TermRun;
using test::claude_call;
using test::FakeReply;

class Explain : public test::EngineCommands {
 protected:
  static constexpr const char* kStoredKey = "clave-guardada-987654321";
  static constexpr const char* kVendorToken = "sk-ant-api03-abcdefghijkl";

  void SetUp() override {
    EngineCommands::SetUp();
    ASSERT_TRUE(state->keys->save(ai::Provider::Claude, kStoredKey));
  }
  // An activity whose runs are the given ones.
  std::string with_runs(std::vector<TermRun> runs) {
    return make(ActivityStatus::Failed, [&](Activity& a) {
      a.runs = std::move(runs);
      a.dir = folder + "/sub";
      a.session = "s1";
      a.session_number = 3;
    });
  }
  static TermRun run(std::string command, std::optional<std::int32_t> code, std::string output,
                     bool running = false) {
    TermRun r;
    r.command = std::move(command);
    r.exit_code = code;
    r.output = std::move(output);
    r.running = running;
    return r;
  }
  Result<Json> explain(const std::string& id, std::uint64_t index,
                       const std::string& model = " claude-x ") {
    return call("explain_failure",
                {{"id", id}, {"run", index}, {"provider", "claude"}, {"model", model}});
  }
  std::string failed_run() {
    return with_runs({run(
        "npm test", 1, std::string("Error: token ") + kVendorToken + " y " + kStoredKey + "\n")});
  }
  static std::string param(const Activity& a, const std::string& name) {
    for (const auto& p : a.details.back().params)
      if (p.name == name) return p.value;
    return "(none)";
  }
};

TEST_F(Explain, RefusalsComeInOrderAndCreateNothing) {
  struct Case {
    const char* what;
    std::string id;
    std::uint64_t run;
    std::string model;
    std::string sentence;
  };
  auto ok = failed_run();
  const std::vector<Case> cases{
      {"unknown activity", "no-such-id", 0, "a b", "Ese bloque ya no existe."},
      {"run index past the end", ok, 1, "a b", "Ese comando ya no está en el bloque."},
      {"still running", with_runs({run("x", std::nullopt, "", true)}), 0, "a b",
       "Ese comando no ha fallado."},
      {"killed without a code", with_runs({run("x", std::nullopt, "")}), 0, "a b",
       "Ese comando no ha fallado."},
      {"succeeded", with_runs({run("x", 0, "")}), 0, "a b", "Ese comando no ha fallado."},
      {"bad model", ok, 0, "a b", "Ese identificador de modelo no es válido."},
  };
  const auto count = state->activities->list_activities().size();
  for (const auto& c : cases) EXPECT_EQ(explain(c.id, c.run, c.model), fail(c.sentence)) << c.what;
  EXPECT_EQ(state->activities->list_activities().size(), count);
  ASSERT_TRUE(background_done());
  EXPECT_TRUE(fake.seen().empty());
}

TEST_F(Explain, TheKeyIsRedactedTwiceAndAFixIsProposed) {
  settings([](settings::Settings& s) { s.ai_autonomy = settings::AiAutonomy::Auto; });
  fake.script(
      {claude_call("explicar_error", {{"explicacion", "  Falta instalar las dependencias. "},
                                      {"comando_corregido", "npm install"},
                                      {"titulo", std::string(80, 't')}})});
  auto failed = failed_run();
  auto answer = explain(failed, 0);
  ASSERT_TRUE(answer) << answer.error();
  const std::string id = (*answer)["id"];
  EXPECT_EQ((*answer)["title"], "Analizando el error");
  EXPECT_EQ((*answer)["prompt"], "¿Por qué ha fallado «npm test»?");
  EXPECT_EQ((*answer)["dir"], folder + "/sub");
  EXPECT_EQ((*answer)["sessionNumber"], 3);
  // Redacted once without a key: the vendor token is gone, the stored key not yet known.
  const std::string explain_text = (*answer)["explain"];
  EXPECT_EQ(explain_text.find(kVendorToken), std::string::npos);
  EXPECT_NE(explain_text.find("[clave oculta]"), std::string::npos);

  ASSERT_TRUE(test::eventually([&] { return !typed_commands().empty(); })) << "the fix was not run";
  EXPECT_EQ(typed_commands()[0], std::make_pair(id, std::string("npm install")));

  auto a = get(id);
  EXPECT_EQ(a.message, "Falta instalar las dependencias.");
  ASSERT_TRUE(a.action);
  EXPECT_EQ(a.action->command, "npm install");
  EXPECT_EQ(a.title, std::string(60, 't'));
  ASSERT_EQ(a.attempts.size(), 1u);
  EXPECT_EQ(a.attempts[0].model, "claude-x");
  EXPECT_EQ(a.details.back().title, "Explicación con Claude (claude-x)");
  EXPECT_EQ(param(a, "Proveedor"), "Claude — API de Anthropic");
  EXPECT_EQ(param(a, "Salida adjunta"), "El comando y las últimas líneas de su salida");
  EXPECT_EQ(param(a, "Estado HTTP"), "200");
  EXPECT_EQ(param(a, "Texto enviado").find(kStoredKey), std::string::npos);

  auto seen = fake.seen();
  ASSERT_EQ(seen.size(), 1u);
  const std::string user = seen[0].json()["messages"][0]["content"];
  EXPECT_EQ(user, param(a, "Texto enviado"));
  EXPECT_EQ(seen[0].body.find(kStoredKey), std::string::npos);
  EXPECT_EQ(seen[0].body.find(kVendorToken), std::string::npos);
  EXPECT_TRUE(user.starts_with("Comando: npm test\nCódigo de salida: 1\n"));
  const std::string system = seen[0].json()["system"].is_string()
                                 ? seen[0].json()["system"].get<std::string>()
                                 : seen[0].json()["system"][0]["text"].get<std::string>();
  EXPECT_NE(system.find("Sistema: Linux. Shell: "), std::string::npos);
  // The failed activity itself is left as it was.
  EXPECT_EQ(get(failed).status, ActivityStatus::Failed);
}

// The folder context rides in the system text: a name in it that holds the key must not leave
// with the call, as in every other request to a provider.
TEST_F(Explain, TheSharedFolderContextIsRedactedToo) {
  settings([](settings::Settings& s) { s.share_project_context = true; });
  std::filesystem::create_directories(folder + "/sub");
  {
    std::ofstream out(folder + "/sub/package.json");
    out << R"({"scripts": {")" << kStoredKey << R"(": "echo", ")" << kVendorToken
        << R"(": "echo"}})";
  }
  fake.script({claude_call("explicar_error", {{"explicacion", "Revisa el script."}})});
  auto answer = explain(failed_run(), 0);
  ASSERT_TRUE(answer) << answer.error();
  auto a = settle((*answer)["id"], finished);
  auto seen = fake.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].body.find("Scripts de package.json"), std::string::npos);
  EXPECT_EQ(seen[0].body.find(kStoredKey), std::string::npos);
  EXPECT_EQ(seen[0].body.find(kVendorToken), std::string::npos);
  EXPECT_EQ(param(a, "Contexto de la carpeta").find(kStoredKey), std::string::npos);
}

TEST_F(Explain, EachAnswerEndsTheActivityItsWay) {
  struct Case {
    const char* what;
    FakeReply reply;
    ActivityStatus status;
    std::string title;
    std::string message;  // the explanation, or the error's message
  };
  const std::string long_text(1300, 'e');
  const std::vector<Case> cases{
      {"plain text", test::claude_text("  Sin permiso.  "), ActivityStatus::Succeeded,
       "Por qué ha fallado", "Sin permiso."},
      {"explanation cut to 1200", claude_call("explicar_error", {{"explicacion", long_text}}),
       ActivityStatus::Succeeded, "Por qué ha fallado", long_text.substr(0, 1200)},
      {"no explanation", claude_call("explicar_error", {{"comando_corregido", "ls"}}),
       ActivityStatus::Failed, "No se pudo analizar el error",
       "La IA no devolvió ninguna explicación."},
      {"a fix of two lines is dropped",
       claude_call("explicar_error", {{"explicacion", "e"}, {"comando_corregido", "ls\nrm -rf x"}}),
       ActivityStatus::Succeeded, "Por qué ha fallado", "e"},
      {"a fix with an escape character is dropped",
       claude_call("explicar_error", {{"explicacion", "e"}, {"comando_corregido", "ls \x1b[2J"}}),
       ActivityStatus::Succeeded, "Por qué ha fallado", "e"},
      {"a fix with a direction control is dropped",
       claude_call("explicar_error",
                   {{"explicacion", "e"}, {"comando_corregido", "ls \u202e txt.exe"}}),
       ActivityStatus::Succeeded, "Por qué ha fallado", "e"},
      {"a fix of 4001 characters is dropped",
       claude_call("explicar_error",
                   {{"explicacion", "e"}, {"comando_corregido", std::string(4001, 'a')}}),
       ActivityStatus::Succeeded, "Por qué ha fallado", "e"},
      {"a fix without a title waits for confirmation",
       claude_call("explicar_error", {{"explicacion", "e"}, {"comando_corregido", "rm -rf build"}}),
       ActivityStatus::AwaitingConfirmation, "Arreglo propuesto", "e"},
      {"the provider fails", test::FakeReply{500, R"({"error":{"message":"caído"}})"},
       ActivityStatus::Failed, "No se pudo analizar el error", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake.script({c.reply});
    auto answer = explain(failed_run(), 0);
    ASSERT_TRUE(answer) << answer.error();
    auto a = settle((*answer)["id"],
                    [](const Activity& x) { return x.status != ActivityStatus::Interpreting; });
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.title, c.title);
    if (c.status == ActivityStatus::Failed) {
      ASSERT_TRUE(a.error);
      if (!c.message.empty()) {
        EXPECT_EQ(a.error->message, c.message);
      }
      EXPECT_TRUE(a.attempts.empty());
    } else {
      EXPECT_EQ(a.message, c.message);
      EXPECT_EQ(a.attempts.size(), 1u);
      EXPECT_EQ(a.action.has_value(), c.status == ActivityStatus::AwaitingConfirmation);
    }
    EXPECT_EQ(a.details.size(), 1u);
  }
  EXPECT_TRUE(typed_commands().empty());
}

TEST_F(Explain, NoKeyFailsAtOnceAndACancelWinsOverTheAnswer) {
  ASSERT_TRUE(state->keys->remove(ai::Provider::Claude));
  auto answer = explain(failed_run(), 0);
  ASSERT_TRUE(answer);
  auto a = settle((*answer)["id"], finished);
  EXPECT_EQ(a.status, ActivityStatus::Failed);
  EXPECT_EQ(a.error->kind, ai::ErrorKind::NotConfigured);
  EXPECT_EQ(a.error->provider, ai::Provider::Claude);

  ASSERT_TRUE(state->keys->save(ai::Provider::Claude, kStoredKey));
  // The answer is held until the cancel is in, then the task is waited out.
  std::promise<void> cancelled;
  auto held = cancelled.get_future().share();
  fake.respond([held](const test::SeenRequest&) {
    (void)held.wait_for(std::chrono::seconds(60));
    return claude_call("explicar_error", {{"explicacion", "tarde"}});
  });
  answer = explain(failed_run(), 0);
  ASSERT_TRUE(answer);
  const std::string id = (*answer)["id"];
  ASSERT_TRUE(test::eventually([&] { return !fake.seen().empty(); }));
  (void)state->activities->activity_cancel_flag(id)->exchange(true);
  (void)state->activities->update_activity(id, [](Activity& x) {
    x.status = ActivityStatus::Cancelled;
    x.message = "Petición cancelada.";
  });
  cancelled.set_value();
  ASSERT_TRUE(background_done());
  a = get(id);
  EXPECT_EQ(a.status, ActivityStatus::Cancelled);
  EXPECT_EQ(a.message, "Petición cancelada.");
  EXPECT_TRUE(a.details.empty());
  EXPECT_TRUE(a.attempts.empty());
}

}  // namespace
}  // namespace tevask::engine
