// A saved command generated from a description, and the probe of a model's tool calling, each
// against a scripted provider.
#include "engine/agent/generation.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include "engine/command_fixture.hpp"

namespace tevask::engine {
namespace {

using test::claude_call;
using test::FakeReply;

// Runs the commands by name, as a caller would, with a scripted provider behind them. A Claude key
// is saved before each test, so a test about a missing key has to remove it first.
class Generation : public test::EngineCommands {
 protected:
  static constexpr const char* kKey = "clave-guardada-987654321";
  void SetUp() override {
    EngineCommands::SetUp();
    ASSERT_TRUE(state->keys->save(ai::Provider::Claude, kKey));
  }
  // A refusal comes back as a successful call whose result has the kind "failed", so an error from
  // the call itself fails the test here. The default model has spaces around it, and the results
  // name it without them.
  Json generate(const std::string& description, Json where = nullptr,
                const std::string& model = " claude-x ") {
    auto r = call("generate_command", {{"provider", "claude"},
                                       {"model", model},
                                       {"description", description},
                                       {"folder", std::move(where)}});
    EXPECT_TRUE(r) << r.error();
    return r ? *r : Json();
  }
  // Unlike generate, this hands back the bare result, because a refused probe is an error of the
  // call and a good one is null. A null key means the saved key is used.
  Result<Json> probe(const std::string& model, Json key = nullptr) {
    return call("probe_agent", {{"provider", "claude"}, {"model", model}, {"key", std::move(key)}});
  }
  // The code the probe asked for, from the request's user text.
  static std::string asked_code(const test::SeenRequest& r) {
    const std::string user = r.json()["messages"][0]["content"];
    return user.substr(user.size() - 9, 8);
  }
};

TEST_F(Generation, EachKindOfAnswer) {
  // The status is 200 because the provider did answer; it is the content that could not be used.
  // Only the detail differs between the failing cases.
  const Json invalid = {
      {"kind", "invalidResponse"},
      {"message", "La respuesta de Claude no se pudo convertir en una acción válida."},
      {"status", 200},
      {"provider", "claude"}};
  auto failed = [&](const std::string& detail) {
    Json e = invalid;
    e["detail"] = detail;
    return Json{{"kind", "failed"}, {"error", e}};
  };
  struct Case {
    const char* what;
    FakeReply reply;
    Json expected;
  };
  // Small differences matter here. Title and command are trimmed, but a question keeps its spaces.
  // A missing question gets a default text, while an empty one stays empty. The flag counts only
  // as a real boolean, so the string "true" gives false. A blank command is an error, not an empty
  // proposal.
  const std::vector<Case> cases{
      {"a command",
       claude_call("proponer_comando", {{"titulo", " Limpiar "},
                                        {"comando", " rm -rf dist "},
                                        {"explicacion", "Borra dist."},
                                        {"peligroso", true}}),
       {{"kind", "command"},
        {"title", "Limpiar"},
        {"command", "rm -rf dist"},
        {"explanation", "Borra dist."},
        {"destructive", true},
        {"provider", "claude"},
        {"model", "claude-x"}}},
      {"no title, and the flag as a string",
       claude_call("proponer_comando", {{"titulo", ""}, {"comando", "ls"}, {"peligroso", "true"}}),
       {{"kind", "command"},
        {"title", "Comando"},
        {"command", "ls"},
        {"explanation", ""},
        {"destructive", false},
        {"provider", "claude"},
        {"model", "claude-x"}}},
      {"a title cut to 60",
       claude_call("proponer_comando", {{"titulo", std::string(70, 'a')}, {"comando", "ls"}}),
       {{"kind", "command"},
        {"title", std::string(60, 'a')},
        {"command", "ls"},
        {"explanation", ""},
        {"destructive", false},
        {"provider", "claude"},
        {"model", "claude-x"}}},
      {"a blank command", claude_call("proponer_comando", {{"titulo", "x"}, {"comando", "  "}}),
       failed("La propuesta llegó sin comando.")},
      {"a question",
       claude_call("pedir_aclaracion", {{"pregunta", " ¿Qué carpeta? "}}),
       {{"kind", "clarify"},
        {"question", " ¿Qué carpeta? "},
        {"provider", "claude"},
        {"model", "claude-x"}}},
      {"a question without its text",
       claude_call("pedir_aclaracion", Json::object()),
       {{"kind", "clarify"},
        {"question", "¿Puedes dar más detalles?"},
        {"provider", "claude"},
        {"model", "claude-x"}}},
      {"an empty question",
       claude_call("pedir_aclaracion", {{"pregunta", ""}}),
       {{"kind", "clarify"}, {"question", ""}, {"provider", "claude"}, {"model", "claude-x"}}},
      {"plain text becomes the question, cut to 400",
       test::claude_text(std::string(500, 'q')),
       {{"kind", "clarify"},
        {"question", std::string(400, 'q')},
        {"provider", "claude"},
        {"model", "claude-x"}}},
      {"another tool", claude_call("explicar_error", {{"explicacion", "x"}}),
       failed(
           R"(Respuesta inesperada: Tool { name: "explicar_error", arguments: {"explicacion":"x"} })")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake.script({c.reply});
    auto got = generate("borra la carpeta dist");
    EXPECT_EQ(got, c.expected);
  }
  // Looks at the last request sent: the description travels unchanged as the user message, and the
  // two tools are offered in this order and no others.
  auto body = fake.seen().back().json();
  EXPECT_EQ(body["messages"][0]["content"], "borra la carpeta dist");
  std::vector<std::string> tools;
  for (const auto& t : body["tools"]) tools.push_back(t["name"]);
  EXPECT_EQ(tools, (std::vector<std::string>{"proponer_comando", "pedir_aclaracion"}));
}

TEST_F(Generation, RefusalsBecomeFailedResultsAndTheKeyNeverLeaves) {
  // These failures arise before any provider is involved, so status, provider and detail are null
  // but still present; leaving the fields out would not compare equal.
  auto action_failed = [](const std::string& message) {
    return Json{{"kind", "failed"},
                {"error",
                 {{"kind", "actionFailed"},
                  {"message", message},
                  {"status", nullptr},
                  {"provider", nullptr},
                  {"detail", nullptr}}}};
  };
  // The description holds a no-break space between plain ones, which must count as blank. Neither
  // this call nor the one with a space inside the model name may reach the provider.
  EXPECT_EQ(generate(" \u00a0 "), action_failed("Describe qué quieres que haga el comando."));
  EXPECT_EQ(generate("x", nullptr, "a b"),
            action_failed("Ese identificador de modelo no es válido."));
  EXPECT_TRUE(fake.seen().empty());

  settings([](settings::Settings& s) { s.share_project_context = true; });
  fake.script({claude_call("proponer_comando", {{"titulo", "t"}, {"comando", "ls"}})});
  // A key pasted into the description is not sent; nor is a folder's context without a folder.
  (void)generate(std::string("usa la clave ") + kKey + " para subir");
  // The key is replaced by a placeholder inside the text instead of the request being refused, so
  // the rest of the description still arrives. Sharing is switched on here, yet no context is sent
  // because no folder was given.
  auto seen = fake.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].json()["messages"][0]["content"], "usa la clave [clave oculta] para subir");
  EXPECT_EQ(seen[0].body.find("Contexto de la carpeta"), std::string::npos);
  (void)generate("lista", folder);
  // The context needs both the setting and a folder: it appears with the two together and goes
  // again once the setting is off, with the same folder.
  EXPECT_NE(fake.seen().back().body.find("Contexto de la carpeta"), std::string::npos);
  settings([](settings::Settings& s) { s.share_project_context = false; });
  (void)generate("lista", folder);
  EXPECT_EQ(fake.seen().back().body.find("Contexto de la carpeta"), std::string::npos);

  // A missing key and a key the provider turns down are told apart by their kind, and both name
  // the provider, unlike the refusals above.
  ASSERT_TRUE(state->keys->remove(ai::Provider::Claude));
  auto got = generate("lista");
  EXPECT_EQ(got["kind"], "failed");
  EXPECT_EQ(got["error"]["kind"], "notConfigured");
  EXPECT_EQ(got["error"]["provider"], "claude");
  fake.reply(401, R"({"error":{"message":"bad key"}})");
  ASSERT_TRUE(state->keys->save(ai::Provider::Claude, kKey));
  got = generate("lista");
  EXPECT_EQ(got["error"]["kind"], "keyRejected");
  EXPECT_EQ(got["error"]["provider"], "claude");
}

TEST_F(Generation, ProbeSucceedsOnlyOnTheExactCode) {
  struct Case {
    const char* what;
    // A function and not a fixed value, since the code is known only when the request arrives.
    // Each case bends that code in its own way.
    std::function<Json(const std::string& code)> args;
    const char* tool;
    bool ok;
  };
  const std::vector<Case> cases{
      {"the code",
       [](const std::string& c) {
         return Json{{"codigo", c}};
       },
       "comprobar", true},
      {"in upper case",
       [](const std::string& c) {
         std::string upper = c;
         for (auto& ch : upper)
           ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         // Upper-casing changes nothing in a code made only of digits, and the case would then
         // send the right answer. For instance "12345678" becomes "A2345678".
         if (upper == c) upper[0] = 'A';  // all digits: still not the code
         return Json{{"codigo", upper}};
       },
       "comprobar", false},
      {"with a space",
       [](const std::string& c) {
         return Json{{"codigo", c + " "}};
       },
       "comprobar", false},
      {"as a number",
       [](const std::string&) {
         // Sent as a JSON number, so it has the wrong type whatever its digits are.
         return Json{{"codigo", 12345678}};
       },
       "comprobar", false},
      {"another tool",
       [](const std::string& c) {
         return Json{{"codigo", c}};
       },
       "otra", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The reply is worked out from the request itself, which lets a case return the code just
    // asked for. The comparison is strict: case, a trailing space, the type and the tool name each
    // make it fail.
    fake.respond(
        [&](const test::SeenRequest& r) { return claude_call(c.tool, c.args(asked_code(r))); });
    auto got = probe("claude-x");
    if (c.ok)
      EXPECT_EQ(got, Json(nullptr));
    else
      EXPECT_EQ(got, fail("El modelo no devolvió la llamada de herramienta esperada."));
  }
  // Repeating the right code as plain text is not enough, because the probe is about the model
  // calling the tool.
  fake.respond([&](const test::SeenRequest& r) { return test::claude_text(asked_code(r)); });
  EXPECT_EQ(probe("claude-x"), fail("El modelo no devolvió la llamada de herramienta esperada."));

  auto seen = fake.seen();
  // Two probes ask for different codes, so an answer carried over from an earlier one does not
  // pass.
  EXPECT_NE(asked_code(seen[0]), asked_code(seen[1]));
  EXPECT_EQ(seen[0].header("x-api-key"), kKey);
  auto body = seen[0].json();
  EXPECT_EQ(body["tools"][0]["name"], "comprobar");
  EXPECT_EQ(body["messages"][0]["content"],
            "Llama a comprobar con codigo igual a " + asked_code(seen[0]) + ".");
}

TEST_F(Generation, ProbeRefusesBadModelsAndKeysBeforeAsking) {
  // A key is typed along with each bad model, so the refusal can only be about the model. The
  // empty list of requests below covers the bad key as well.
  for (const char* model : {"a..b", "/modelo", "mi modelo"})
    EXPECT_EQ(probe(model, "tecleada-123456"), fail("Modelo no válido.")) << model;
  EXPECT_EQ(probe("claude-x", "con espacio"),
            fail("La clave contiene espacios, saltos de línea o caracteres no válidos."));
  EXPECT_TRUE(fake.seen().empty());

  // A typed key serves this call only.
  fake.respond([&](const test::SeenRequest& r) {
    return claude_call("comprobar", {{"codigo", asked_code(r)}});
  });
  // The typed key goes out in the header in place of the saved one, and the store must still hold
  // the saved one afterwards.
  EXPECT_EQ(probe("claude-x", "tecleada-123456"), Json(nullptr));
  EXPECT_EQ(fake.seen().back().header("x-api-key"), "tecleada-123456");
  auto stored = state->keys->read(ai::Provider::Claude);
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ(std::string((*stored)->view()), kKey);

  // With nothing saved and nothing typed the probe is refused. A typed key is then enough to send
  // the request, even though none is saved.
  ASSERT_TRUE(state->keys->remove(ai::Provider::Claude));
  EXPECT_EQ(probe("claude-x"), fail("Todavía no has añadido una clave de Claude."));
  // An empty responder replaces the one that echoes the code, so that the queued 401 is what the
  // probe receives.
  fake.respond({});
  fake.reply(401, R"({"error":{"message":"bad key"}})");
  auto rejected = probe("claude-x", "tecleada-123456");
  ASSERT_FALSE(rejected);
  EXPECT_NE(rejected.error().find("Claude"), std::string::npos);
}

}  // namespace
}  // namespace tevask::engine
