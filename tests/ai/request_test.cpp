#include "ai/request.hpp"

#include <gtest/gtest.h>

#include "ai/descriptors.hpp"
#include "ai/formats.hpp"
#include "support/fake_provider.hpp"

namespace tevask::ai {
namespace {

using test::FakeProvider;
using test::FakeReply;

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : object.items()) keys.push_back(k);
  return keys;
}
using Keys = std::vector<std::string>;

struct World {
  FakeProvider fake;
  AiClient client{*host::HttpClient::create({.user_agent = "Tevask/0.9.2"}), fake.bases()};
  std::vector<AiTool> tools{
      {"proponer_comando", "Propone un comando.",
       Json::parse(
           R"({"type":"object","properties":{"comando":{"type":"string"}},"required":["comando"],"additionalProperties":false})")}};
  World() { client.set_local_url(fake.origin() + "/v1/"); }
  std::expected<AiAnswer, AiError> ask(Provider p, std::string_view model, std::string_view key) {
    return ask_model({client, p, model, key, "sistema", "usuario", tools});
  }
};

TEST(AskModel, SendsEachDialectsRequest) {
  struct Case {
    Provider provider;
    const char* model;
    const char* key;
    const char* path;
    std::vector<std::pair<const char*, const char*>> headers;
    Keys body_keys;
    std::string effort_member;  // the last member, with the effort
    FakeReply reply;
  };
  const std::vector<Case> cases{
      {Provider::Claude,
       " claude-x ",
       "clave-claude",
       "/v1/messages",
       {{"x-api-key", "clave-claude"}, {"anthropic-version", "2026-10-21"}},
       {"model", "max_tokens", "system", "messages", "tools", "tool_choice", "output_config"},
       R"({"effort":"medium"})",
       {200, R"({"content":[{"type":"tool_use","name":"t","input":{"a":1}}]})"}},
      {Provider::Openai,
       "gpt-5.4-mini",
       "clave-openai",
       "/v1/responses",
       {{"Authorization", "Bearer clave-openai"}},
       {"model", "instructions", "input", "tools", "tool_choice", "parallel_tool_calls",
        "max_output_tokens", "store", "reasoning"},
       R"({"effort":"medium"})",
       {200, R"({"output":[{"type":"function_call","name":"t","arguments":"{\"a\":1}"}]})"}},
      {Provider::Grok,
       "grok-4.3",
       "clave-grok",
       "/v1/responses",
       {{"Authorization", "Bearer clave-grok"}},
       {"model", "instructions", "input", "tools", "tool_choice", "parallel_tool_calls",
        "max_output_tokens", "store", "reasoning"},
       R"({"effort":"medium"})",
       {200, R"({"output":[{"type":"function_call","name":"t","arguments":{"a":1}}]})"}},
      {Provider::Gemini,
       "models/gemini-x",
       "clave-gemini",
       "/v1beta/models/gemini-x:generateContent",
       {{"x-goog-api-key", "clave-gemini"}},
       {"systemInstruction", "contents", "tools", "generationConfig", "toolConfig"},
       R"({"functionCallingConfig":{"mode":"ANY"}})",
       {200,
        R"({"candidates":[{"content":{"parts":[{"functionCall":{"name":"t","args":{"a":1}}}]}}]})"}},
      {Provider::Local,
       "llama",
       "",
       "/v1/chat/completions",
       {},
       {"model", "messages", "tools", "tool_choice", "temperature", "max_tokens", "stream",
        "reasoning_effort"},
       R"("medium")",
       {200,
        R"({"choices":[{"message":{"tool_calls":[{"function":{"name":"t","arguments":"{\"a\":1}"}}]}}]})"}},
  };
  for (const auto& c : cases) {
    World w;
    w.client.set_effort(c.provider, Effort::Medium);
    w.fake.script({c.reply});
    auto answer = w.ask(c.provider, c.model, c.key);
    const std::string name(provider_id(c.provider));
    ASSERT_TRUE(answer) << name << ": " << answer.error().message << " "
                        << answer.error().detail.value_or("");
    EXPECT_EQ(std::get<ToolReply>(answer->reply), (ToolReply{"t", Json{{"a", 1}}})) << name;
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->url, w.fake.origin() + c.path) << name;
    EXPECT_FALSE(answer->raw.empty()) << name;
    auto seen = w.fake.seen();
    ASSERT_EQ(seen.size(), 1u) << name;
    EXPECT_EQ(seen[0].path, c.path) << name;
    for (auto [h, v] : c.headers) EXPECT_EQ(seen[0].header(h), v) << name << " " << h;
    EXPECT_EQ(seen[0].has_header("Authorization"),
              c.provider == Provider::Openai || c.provider == Provider::Grok)
        << name;
    auto body = seen[0].json();
    EXPECT_EQ(keys_of(body), c.body_keys) << name;
    EXPECT_EQ(body.back().dump(), c.effort_member) << name;
  }
}

TEST(AskModel, ReadsTextsAndRefusesRepliesWithoutAnAnswer) {
  struct Case {
    const char* why;
    Provider provider;
    std::string body;
    std::optional<std::string> text;  // or the failure's detail
    std::string detail{};
  };
  const std::vector<Case> cases{
      {"responses: reasoning, text, then a call gives the call", Provider::Openai,
       R"({"output":[{"type":"reasoning"},{"type":"message","content":[{"text":"hola"}]},{"type":"function_call","name":"t","arguments":"  "}]})",
       std::nullopt, ""},
      {"responses text kept untrimmed", Provider::Grok,
       R"({"output":[{"type":"message","content":[{"text":" a"},{"text":"b "}]}]})", " ab "},
      {"responses empty output", Provider::Openai, R"({"output":[],"status":"incomplete"})",
       std::nullopt, "ChatGPT no devolvió ninguna acción (status: incomplete)."},
      {"responses without status", Provider::Grok, R"({"output":[]})", std::nullopt,
       "Grok no devolvió ninguna acción (status: desconocido)."},
      {"responses no output", Provider::Openai, R"({"x":1})", std::nullopt,
       "La respuesta no contiene «output»."},
      {"responses arguments not json", Provider::Grok,
       R"({"output":[{"type":"function_call","name":"t","arguments":"{no"}]})", std::nullopt,
       "Los argumentos devueltos por Grok no son JSON válido: "},
      {"anthropic two texts", Provider::Claude,
       R"({"content":[{"type":"text","text":"uno "},{"type":"text","text":"dos"}]})", "uno dos"},
      {"anthropic empty", Provider::Claude, R"({"content":[],"stop_reason":"max_tokens"})",
       std::nullopt, "Claude no devolvió ninguna acción (stop_reason: max_tokens)."},
      {"anthropic nameless tool", Provider::Claude, R"({"content":[{"type":"tool_use"}]})",
       std::nullopt, "Herramienta sin nombre."},
      {"gemini thought skipped", Provider::Gemini,
       R"({"candidates":[{"content":{"parts":[{"text":"pienso","thought":true},{"text":" sí "}]}}]})",
       " sí "},
      {"gemini blocked even with candidates", Provider::Gemini,
       R"({"promptFeedback":{"blockReason":"SAFETY"},"candidates":[{"content":{"parts":[{"text":"x"}]}}]})",
       std::nullopt, "Gemini bloqueó la petición (SAFETY)."},
      {"gemini no candidates", Provider::Gemini, R"({"candidates":[]})", std::nullopt,
       "La respuesta no contiene candidatos."},
      {"gemini candidate without content", Provider::Gemini,
       R"({"candidates":[{"finishReason":"STOP"}]})", std::nullopt,
       "Gemini no devolvió ninguna acción (finishReason: STOP)."},
      {"local text trimmed", Provider::Local, R"({"choices":[{"message":{"content":"  hola  "}}]})",
       "hola"},
      {"local nothing", Provider::Local, R"({"choices":[{"message":{"content":"   "}}]})",
       std::nullopt, "El modelo no devolvió ninguna acción."},
      {"local no choices", Provider::Local, R"({"choices":[]})", std::nullopt,
       "La respuesta no contiene «choices»."},
      {"local arguments not json", Provider::Local,
       R"({"choices":[{"message":{"tool_calls":[{"function":{"name":"t","arguments":"[1,"}}]}}]})",
       std::nullopt, "Los argumentos no son JSON válido: "},
  };
  for (const auto& c : cases) {
    World w;
    w.fake.reply(200, c.body);
    auto answer = w.ask(c.provider, "m", "clave-123456");
    if (c.text) {
      ASSERT_TRUE(answer) << c.why << ": " << answer.error().detail.value_or("");
      EXPECT_EQ(std::get<TextReply>(answer->reply).text, *c.text) << c.why;
    } else if (c.detail.empty()) {
      ASSERT_TRUE(answer) << c.why;
      EXPECT_EQ(std::get<ToolReply>(answer->reply), (ToolReply{"t", nullptr})) << c.why;
    } else {
      ASSERT_FALSE(answer) << c.why;
      EXPECT_EQ(answer.error().kind, ErrorKind::InvalidResponse) << c.why;
      EXPECT_EQ(answer.error().status, 200) << c.why;
      EXPECT_EQ(answer.error().message, "La respuesta de " + std::string(display_name(c.provider)) +
                                            " no se pudo convertir en una acción válida.")
          << c.why;
      EXPECT_TRUE(answer.error().detail->starts_with(c.detail))
          << c.why << ": " << *answer.error().detail;
    }
  }
}

TEST(AskModel, RawIsTheAnswersMemberIndented) {
  World w;
  w.fake.reply(200, R"({"content":[{"type":"text","text":"x"}],"id":"m"})");
  auto answer = w.ask(Provider::Claude, "c", "k");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->raw, "[\n  {\n    \"type\": \"text\",\n    \"text\": \"x\"\n  }\n]");
}

// A successful answer is shown and stored too: the key leaves none of its texts, in whatever
// spelling the model echoed it.
TEST(AskModel, ASuccessfulAnswerKeepsNoKey) {
  World w;
  const std::string key = "zz-local-Secret9";
  w.fake.reply(
      200,
      R"({"content":[{"type":"tool_use","id":"t","name":"pedir_aclaracion","input":{"pregunta":"¿Uso ZZ-LOCAL-SECRET9?","otras":["\u007a\u007a-local-Secret9"]}}]})");
  auto answer = w.ask(Provider::Claude, "c", key);
  ASSERT_TRUE(answer) << answer.error().message;
  auto* tool = std::get_if<ToolReply>(&answer->reply);
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->arguments["pregunta"], "¿Uso [clave oculta]?");
  EXPECT_EQ(tool->arguments["otras"][0], "[clave oculta]");
  EXPECT_EQ(answer->raw.find("Secret9"), std::string::npos) << answer->raw;
  EXPECT_EQ(answer->raw.find("SECRET9"), std::string::npos) << answer->raw;

  w.fake.reply(200, R"({"content":[{"type":"text","text":"Tu clave es zz-local-secret9."}]})");
  auto text = w.ask(Provider::Claude, "c", key);
  ASSERT_TRUE(text);
  EXPECT_EQ(std::get<TextReply>(text->reply).text, "Tu clave es [clave oculta].");
}

TEST(AskModel, RepeatsOnlyWhereTheRulesSay) {
  const std::string effort_refusal =
      R"({"error":{"message":"Unsupported parameter: reasoning.effort"}})";
  struct Case {
    const char* why;
    Provider provider;
    std::vector<FakeReply> replies;
    std::size_t requests;
    bool ok;
  };
  const std::string ok_responses = R"({"output":[{"type":"message","content":[{"text":"x"}]}]})";
  const std::string ok_claude = R"({"content":[{"type":"text","text":"x"}]})";
  const std::string ok_gemini = R"({"candidates":[{"content":{"parts":[{"text":"x"}]}}]})";
  const std::string ok_local = R"({"choices":[{"message":{"content":"x"}}]})";
  const std::string version_refusal = R"({"error":{"message":"bad anthropic-version"}})";
  const std::vector<Case> cases{
      {"openai effort refused, repeat answers",
       Provider::Openai,
       {{400, effort_refusal}, {200, ok_responses}},
       2,
       true},
      {"openai effort refused twice",
       Provider::Openai,
       {{400, effort_refusal}, {400, effort_refusal}},
       2,
       false},
      {"a 500 naming the effort is not repeated",
       Provider::Openai,
       {{500, effort_refusal}},
       1,
       false},
      {"local effort refused", Provider::Local, {{422, effort_refusal}, {200, ok_local}}, 2, true},
      {"claude: version, then effort, each with its fallback",
       Provider::Claude,
       {{400, version_refusal}, {400, effort_refusal}, {400, version_refusal}, {200, ok_claude}},
       4,
       true},
      {"gemini thinking then tool_config",
       Provider::Gemini,
       {{400, R"({"error":{"message":"thinking is not supported"}})"},
        {400, R"({"error":{"message":"tool_config unsupported"}})"},
        {200, ok_gemini}},
       3,
       true},
      {"gemini toolConfig at once",
       Provider::Gemini,
       {{400, R"({"error":{"message":"toolConfig is not supported"}})"}, {200, ok_gemini}},
       2,
       true},
  };
  for (const auto& c : cases) {
    World w;
    w.fake.script(c.replies);
    auto answer =
        w.ask(c.provider, c.provider == Provider::Openai ? "gpt-5.4-mini" : "m", "clave-123456");
    EXPECT_EQ(answer.has_value(), c.ok) << c.why;
    auto seen = w.fake.seen();
    EXPECT_EQ(seen.size(), c.requests) << c.why;
    if (c.provider == Provider::Openai && seen.size() == 2) {
      EXPECT_TRUE(seen[0].json().contains("reasoning")) << c.why;
      EXPECT_FALSE(seen[1].json().contains("reasoning")) << c.why;
      EXPECT_EQ(seen[1].json()["max_output_tokens"], 2048) << c.why;
    }
    if (c.provider == Provider::Gemini && seen.size() == 3) {
      EXPECT_TRUE(seen[1].json().contains("toolConfig"));
      EXPECT_FALSE(seen[1].json()["generationConfig"].contains("thinkingConfig"));
      EXPECT_FALSE(seen[2].json().contains("toolConfig"));
      EXPECT_FALSE(seen[2].json()["generationConfig"].contains("thinkingConfig"));
    }
    if (c.provider == Provider::Gemini && seen.size() == 2) {
      EXPECT_FALSE(seen[1].json().contains("toolConfig"));
      EXPECT_TRUE(seen[1].json()["generationConfig"].contains("thinkingConfig"));
    }
    if (c.provider == Provider::Claude) {
      EXPECT_EQ(seen[1].header("anthropic-version"), "2023-06-01");
      EXPECT_FALSE(seen[2].json().contains("output_config"));
      EXPECT_EQ(seen[2].header("anthropic-version"), "2026-10-21");
    }
  }
}

TEST(AskModel, TheFreeModel) {
  World w;
  auto with_key = w.ask(Provider::Gemini, kFreeModel, "clave-personal");
  ASSERT_FALSE(with_key);
  EXPECT_EQ(with_key.error().detail, "Selecciona un modelo para tu clave personal.");
  EXPECT_EQ(with_key.error().status, 200);
  EXPECT_TRUE(w.fake.seen().empty());

  w.fake.reply(200, R"({"candidates":[{"content":{"parts":[{"text":"x"}]}}]})");
  auto free = w.ask(Provider::Gemini, kFreeModel, "");
  ASSERT_TRUE(free);
  auto seen = w.fake.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/api/free-ai");
  EXPECT_FALSE(seen[0].has_header("x-goog-api-key"));
  EXPECT_EQ(seen[0].json()["toolConfig"]["functionCallingConfig"]["mode"], "ANY");
  EXPECT_EQ(seen[0].json()["generationConfig"]["thinkingConfig"]["thinkingLevel"], "LOW");
}

TEST(AskModel, FailuresComeBackClassified) {
  World w;
  w.fake.reply(429, R"({"error":{"message":"slow down clave-123456"}})");
  auto answer = w.ask(Provider::Claude, "c", "clave-123456");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, ErrorKind::RateLimited);
  EXPECT_EQ(answer.error().detail, "slow down [clave oculta]");
}

TEST(RequestFormats, BudgetsEffortsAndAddresses) {
  const std::vector<AiTool> none;
  EXPECT_EQ(anthropic_body("c", "", "", none, std::nullopt)["max_tokens"], 2048);
  EXPECT_EQ(anthropic_body("c", "", "", none, Effort::High)["max_tokens"], 16000);
  EXPECT_EQ(chat_body("l", "", "", none, std::nullopt)["max_tokens"], 1024);
  EXPECT_EQ(keys_of(chat_body("l", "", "", none, std::nullopt)).back(), "stream");
  auto gemini = gemini_body("", "", none, false, Effort::Low);
  EXPECT_EQ(gemini["tools"].dump(), R"([{"functionDeclarations":[]}])");
  EXPECT_EQ(gemini["generationConfig"].dump(),
            R"({"maxOutputTokens":4096,"thinkingConfig":{"thinkingLevel":"LOW"}})");
  EXPECT_FALSE(gemini.contains("toolConfig"));
  const std::vector<AiTool> tools{
      {"a", "d", Json::parse(R"({"type":"object","properties":{}})")},
      {"b", "d", Json::parse(R"({"type":"object","properties":{"x":{}}})")}};
  auto declared =
      gemini_body("", "", tools, true, std::nullopt)["tools"][0]["functionDeclarations"];
  EXPECT_FALSE(declared[0].contains("parametersJsonSchema"));
  EXPECT_EQ(declared[1]["parametersJsonSchema"], tools[1].parameters);
  EXPECT_EQ(
      responses_body(Provider::Openai, "gpt-4.1", "", "", none, Effort::High)["max_output_tokens"],
      2048);

  struct Effortful {
    Provider provider;
    const char* model;
    bool takes;
  };
  for (auto c :
       std::initializer_list<Effortful>{{Provider::Openai, "gpt-5.4-mini", true},
                                        {Provider::Openai, " O3-mini", true},
                                        {Provider::Openai, "gpt-5-chat-latest", false},
                                        {Provider::Openai, "gpt-4o", false},
                                        {Provider::Openai, "o", false},
                                        {Provider::Grok, "grok-4.20-0309-non-reasoning", false},
                                        {Provider::Grok, "", true},
                                        {Provider::Claude, "c", false}})
    EXPECT_EQ(supports_reasoning_effort(c.provider, c.model), c.takes) << c.model;

  BaseUrls bases;
  bases.gemini = "https://g";
  bases.free = "https://free";
  EXPECT_EQ(gemini_url(bases, "  models/models/gemini-x "),
            "https://g/v1beta/models/gemini-x:generateContent");
  EXPECT_EQ(gemini_url(bases, kFreeModel), "https://free/api/free-ai");
  EXPECT_EQ(gemini_url(bases, " " + std::string(kFreeModel)),
            "https://g/v1beta/models/" + std::string(kFreeModel) + ":generateContent");
  EXPECT_EQ(percent_encode("a b/+\n~ñ"), "a%20b%2F%2B%0A~%C3%B1");
  EXPECT_TRUE(gemini_key_header("").empty());
}

TEST(AskModel, DebugTextOfAReply) {
  EXPECT_EQ(debug_text(TextReply{"di \"hola\"\n"}), R"(Text("di \"hola\"\n"))");
  EXPECT_EQ(debug_text(ToolReply{"t", Json{{"a", 1}}}),
            R"(Tool { name: "t", arguments: {"a":1} })");
}

}  // namespace
}  // namespace tevask::ai
