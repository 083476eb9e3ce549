#include "ai/http.hpp"

#include <gtest/gtest.h>

#include "base/text.hpp"
#include "support/fake_provider.hpp"

namespace tevask::ai {
namespace {

using test::FakeProvider;

std::shared_ptr<host::HttpClient> http_client(
    std::chrono::milliseconds total = std::chrono::seconds(20)) {
  auto made = host::HttpClient::create({.total_timeout = total, .user_agent = "Tevask/0.9.2"});
  EXPECT_TRUE(made);
  return *made;
}

struct World {
  FakeProvider fake;
  AiClient client{http_client(), fake.bases()};
  std::string url(const char* path = "/v1/x") { return fake.origin() + path; }
  ProviderResult post(Provider p, std::string_view key = "", std::string_view model = "m-1") {
    return post_json(client, p, url(), key, model, {{"Authorization", "Bearer k"}},
                     Json{{"b", 1}, {"a", 2}});
  }
};

TEST(ProviderHttp, SendsTheJsonBodyAndHeadersAndReadsTheReply) {
  World w;
  w.fake.reply(200, R"( {"ok": true} )");
  auto r = w.post(Provider::Openai);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->json, Json({{"ok", true}}));
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->url, w.url());
  auto seen = w.fake.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body, R"({"b":1,"a":2})");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer k");
  EXPECT_EQ(seen[0].header("User-Agent"), "Tevask/0.9.2");
}

TEST(ProviderHttp, ClassifiesEveryFailedStatus) {
  struct Case {
    const char* why;
    Provider provider;
    int status;
    std::string body;
    ErrorKind kind;
    std::string message;
    std::string detail;
  };
  const std::vector<Case> cases{
      {"401 always", Provider::Claude, 401, "{}", ErrorKind::KeyRejected,
       "Claude ha rechazado la clave. Comprueba que esté bien copiada o crea una nueva.", "{}"},
      {"400 naming the key in capitals", Provider::Openai, 400,
       R"({"error":{"message":"Incorrect API KEY provided"}})", ErrorKind::KeyRejected,
       "ChatGPT ha rechazado la clave. Comprueba que esté bien copiada o crea una nueva.",
       "Incorrect API KEY provided"},
      {"400 credit", Provider::Claude, 400, R"({"error":"Your credit balance is too low"})",
       ErrorKind::QuotaExhausted,
       "Se ha agotado la cuota o el saldo de tu cuenta de Claude. Revisa la facturación o el plan.",
       "Your credit balance is too low"},
      {"400 model not found", Provider::Grok, 400, R"({"message":"Model m-1 not found"})",
       ErrorKind::ModelNoAccess,
       "Tu cuenta de Grok no tiene acceso al modelo «m-1» o ese modelo no existe. Elige otro "
       "modelo.",
       "Model m-1 not found"},
      {"400 anything else", Provider::Local, 400, R"({"detail":"bad"})", ErrorKind::ProviderError,
       "IA local devolvió un error (400).", "bad"},
      {"402", Provider::Openai, 402, "pay", ErrorKind::QuotaExhausted,
       "Se ha agotado la cuota o el saldo de tu cuenta de ChatGPT. Revisa la facturación o el "
       "plan.",
       "pay"},
      {"403 gemini plain", Provider::Gemini, 403, "denied", ErrorKind::KeyRejected,
       "Gemini ha rechazado la clave. Comprueba que esté bien copiada o crea una nueva.", "denied"},
      {"403 claude plain", Provider::Claude, 403, "denied", ErrorKind::ModelNoAccess,
       "Tu cuenta de Claude no tiene acceso al modelo «m-1» o ese modelo no existe. Elige otro "
       "modelo.",
       "denied"},
      {"403 claude naming the key", Provider::Claude, 403, "bad x-api-key", ErrorKind::KeyRejected,
       "Claude ha rechazado la clave. Comprueba que esté bien copiada o crea una nueva.",
       "bad x-api-key"},
      {"403 quota first", Provider::Gemini, 403, "billing not enabled", ErrorKind::QuotaExhausted,
       "Se ha agotado la cuota o el saldo de tu cuenta de Gemini. Revisa la facturación o el plan.",
       "billing not enabled"},
      {"404", Provider::Openai, 404, "", ErrorKind::ModelNoAccess,
       "Tu cuenta de ChatGPT no tiene acceso al modelo «m-1» o ese modelo no existe. Elige otro "
       "modelo.",
       ""},
      {"429 gemini quota in any case", Provider::Gemini, 429, "QUOTA hit",
       ErrorKind::QuotaExhausted,
       "Se ha agotado la cuota o el saldo de tu cuenta de Gemini. Revisa la facturación o el plan.",
       "QUOTA hit"},
      {"429 openai merely quota", Provider::Openai, 429, "quota soon", ErrorKind::RateLimited,
       "ChatGPT está limitando las peticiones ahora mismo. Espera unos segundos y vuelve a "
       "intentarlo.",
       "quota soon"},
      {"429 openai quota exceeded", Provider::Openai, 429, "Quota exceeded",
       ErrorKind::QuotaExhausted,
       "Se ha agotado la cuota o el saldo de tu cuenta de ChatGPT. Revisa la facturación o el "
       "plan.",
       "Quota exceeded"},
      {"422", Provider::Openai, 422, "x", ErrorKind::ProviderError,
       "ChatGPT devolvió un error (422).", "x"},
      {"503", Provider::Claude, 503, " busy ", ErrorKind::ProviderError,
       "Claude tiene problemas en este momento (error 503). Prueba de nuevo o cambia de "
       "proveedor.",
       "busy"},
      {"array of errors", Provider::Gemini, 500, R"([{"error":{"message":"first"}}])",
       ErrorKind::ProviderError,
       "Gemini tiene problemas en este momento (error 500). Prueba de nuevo o cambia de "
       "proveedor.",
       "first"},
      {"error object without a message", Provider::Openai, 418, R"({"error":{"code":5}})",
       ErrorKind::ProviderError, "ChatGPT devolvió un error (418).", R"({"error":{"code":5}})"},
      {"full Unicode lower-casing: the Kelvin sign lowers to k", Provider::Openai, 400,
       "bad API \xE2\x84\xAA"
       "EY",
       ErrorKind::KeyRejected,
       "ChatGPT ha rechazado la clave. Comprueba que esté bien copiada o crea una nueva.",
       "bad API \xE2\x84\xAA"
       "EY"},
  };
  World w;
  for (const auto& c : cases) {
    w.fake.reply(c.status, c.body);
    auto r = w.post(c.provider);
    ASSERT_FALSE(r) << c.why;
    EXPECT_EQ(r.error().kind, c.kind) << c.why;
    EXPECT_EQ(r.error().message, c.message) << c.why;
    EXPECT_EQ(r.error().detail, c.detail) << c.why;
    EXPECT_EQ(r.error().status, c.status) << c.why;
    EXPECT_EQ(r.error().url, w.url()) << c.why;
  }
}

TEST(ProviderHttp, CutsLongDetailsButKeepsJsonMessagesWhole) {
  World w;
  w.fake.reply(500, std::string(1000, 'x'));
  auto cut = w.post(Provider::Openai);
  ASSERT_FALSE(cut);
  EXPECT_EQ(*cut.error().detail, std::string(400, 'x') + "…");
  const std::string long_message(700, 'm');
  w.fake.reply(500, Json{{"error", {{"message", long_message}}}}.dump());
  auto whole = w.post(Provider::Openai);
  EXPECT_EQ(whole.error().detail, long_message);
}

TEST(ProviderHttp, ASuccessThatIsNotJsonIsAnInvalidResponse) {
  World w;
  for (std::string body : {"", "<html>", "{\"a\":1} trailing"}) {
    w.fake.reply(200, body);
    auto r = w.post(Provider::Gemini);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::InvalidResponse);
    EXPECT_EQ(r.error().message, "La respuesta de Gemini no es JSON válido.");
    EXPECT_EQ(r.error().status, 200);
    EXPECT_EQ(r.error().detail, body);
  }
}

// The key is removed before the detail is cut, and what a cut leaves of it goes too, without
// the mark that hides it making the detail longer than its cut.
TEST(ProviderHttp, NoKeyReachesADetail) {
  const std::string key = "k3y-0123456789abcdefghij";
  struct Case {
    const char* why;
    int status;
    std::string body;
    std::string detail;
  };
  const std::string before(380, 'a');
  const std::vector<Case> cases{
      {"whole key in a message", 400, R"({"error":{"message":"bad key )" + key + R"("}})",
       "bad key [clave oculta]"},
      {"key across the cut of a plain body", 500, before + " " + key + std::string(600, 'z'),
       before + " [clave oculta]" + std::string(400 - 381 - 14, 'z') + "…"},
      // The mark would not fit after the text before the key's start: the cut moves back to
      // where the text, the mark and all, holds, and the key's start is then past it.
      {"key's start left at the cut", 500, std::string(395, 'a') + " " + key.substr(0, 8),
       std::string(386, 'a') + "…"},
      // The reply echoed the key's start glued to its own text, and the cut fell inside it.
      {"key's start glued to the text at the cut", 500,
       std::string(391, 'a') + " xxxx" + key.substr(0, 8) + std::string(50, 'z'),
       std::string(386, 'a') + "…"},
      {"a long piece of the key at the cut", 500,
       before + " " + key.substr(0, 20) + std::string(50, 'z'), before + " [clave oculta]…"},
      {"a glued piece of the key at the cut, with room for the mark", 500,
       before + " xx" + key.substr(0, 20) + std::string(50, 'z'), before + " xx[clave oculta]…"},
      {"vendor key", 401, "sk-proj-ABCDEFGHIJKLMNOP expired", "[clave oculta] expired"},
      {"the key JSON-escaped in a body", 400,
       R"({"error":{"message":"bad key \u006b3y-0123456789abcdefghij"}})",
       "bad key [clave oculta]"},
      // A redaction mark the cut would split goes whole or not at all.
      {"the cut inside a mark", 500, std::string(390, 'a') + " " + key + " tail",
       std::string(386, 'a') + "…"},
      {"a bracket of the reply at the cut", 500, std::string(399, 'a') + "[" + key,
       std::string(399, 'a') + "[…"},
  };
  World w;
  for (const auto& c : cases) {
    w.fake.reply(c.status, c.body);
    auto r = w.post(Provider::Openai, key);
    ASSERT_FALSE(r) << c.why;
    ASSERT_TRUE(r.error().detail) << c.why;
    EXPECT_EQ(r.error().detail->find("k3y-"), std::string::npos) << c.why;
    EXPECT_EQ(*r.error().detail, c.detail) << c.why;
    EXPECT_LE(text::char_count(*r.error().detail), 401u) << c.why;
  }
  // The 600-character cut of a success that is not JSON follows the same rule.
  w.fake.reply(200, std::string(590, 'a') + " " + key);
  auto bad = w.post(Provider::Openai, key);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().detail->find("k3y-0"), std::string::npos) << *bad.error().detail;
  EXPECT_EQ(*bad.error().detail, std::string(586, 'a') + "…");
}

TEST(ProviderHttp, ARedirectIsNotFollowed) {
  World w;
  w.fake.script({{.status = 302, .body = "moved", .location = "/elsewhere"}, {200, "{}"}});
  auto r = w.post(Provider::Claude, "secret-key-123");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::ProviderError);
  EXPECT_EQ(r.error().status, 302);
  ASSERT_EQ(w.fake.seen().size(), 1u);  // the key never went to the other address
}

TEST(ProviderHttp, TransportFailuresAreConnectionErrors) {
  World w;
  const std::string connection_message =
      "No se pudo conectar con Grok. Comprueba tu conexión a internet e inténtalo de nuevo.";

  w.fake.script({{.endless = true}});
  auto endless = get_json(w.client, Provider::Grok, w.url("/endless"), "", {});
  ASSERT_FALSE(endless);
  EXPECT_EQ(endless.error().kind, ErrorKind::Connection);
  EXPECT_EQ(endless.error().message, connection_message);
  EXPECT_EQ(endless.error().status, std::nullopt);

  w.fake.script({{.body = "{}", .delay_ms = 1500}});
  AiClient impatient{http_client(std::chrono::milliseconds(300)), w.fake.bases()};
  auto slow = get_json(impatient, Provider::Grok, w.url("/slow"), "", {});
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().detail, "Se agotó el tiempo de espera.");

  auto refused = get_json(w.client, Provider::Grok, "http://127.0.0.1:9/v1/models", "", {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().detail, "No se pudo establecer la conexión.");

  auto not_a_url = get_json(w.client, Provider::Grok, "no es una url", "", {});
  ASSERT_FALSE(not_a_url);
  EXPECT_EQ(not_a_url.error().kind, ErrorKind::Connection);
  EXPECT_EQ(not_a_url.error().detail->find("no es una url"), std::string::npos);
}

TEST(ProviderHttp, AKeyWithControlCharactersIsNeverSent) {
  World w;
  w.fake.reply(200, "{}");
  const std::string key = "clave-123456\r\nX-Extra: 1";
  auto r = post_json(w.client, Provider::Openai, w.url(), key, "m",
                     {{"Authorization", "Bearer " + key}}, Json::object());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Connection);
  EXPECT_EQ(r.error().detail->find("clave-123456"), std::string::npos);
  EXPECT_TRUE(w.fake.seen().empty());
}

TEST(ProviderHttp, ModelListsNameTheResourceNotAModel) {
  World w;
  w.fake.reply(404, "nope");
  auto r = get_json(w.client, Provider::Claude, w.url("/v1/models"), "", {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Tu cuenta de Claude no tiene acceso a este recurso.");
  EXPECT_EQ(w.fake.seen().at(0).method, "GET");
}

TEST(ProviderHttp, AnthropicFallsBackToTheOlderVersionOnce) {
  World w;
  const std::string refusal = R"({"error":{"message":"invalid anthropic-version header"}})";
  w.fake.script({{400, refusal}, {400, refusal}});
  auto r = post_anthropic(w.client, w.url(), "key-abcdef", "c", Json::object());
  ASSERT_FALSE(r);
  auto seen = w.fake.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("anthropic-version"), "2026-10-21");
  EXPECT_EQ(seen[1].header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(seen[1].header("x-api-key"), "key-abcdef");

  World other;
  other.fake.reply(400, R"({"error":{"message":"other"}})");
  (void)post_anthropic(other.client, other.url(), "k", "c", Json::object());
  EXPECT_EQ(other.fake.seen().size(), 1u);
}

TEST(ProviderHttp, MessagesAndHelpers) {
  EXPECT_EQ(provider_error_message(ErrorKind::Connection, Provider::Local, "", std::nullopt),
            "No se pudo conectar con IA local.");
  EXPECT_EQ(provider_error_message(ErrorKind::InvalidResponse, Provider::Openai, "", 200),
            "La respuesta de ChatGPT no se pudo convertir en una acción válida.");
  EXPECT_EQ(provider_error_message(ErrorKind::ProviderError, Provider::Grok, "", 499),
            "Grok devolvió un error (499).");

  EXPECT_EQ(truncate_chars("ñañ", 3), "ñañ");
  EXPECT_EQ(truncate_chars("ñañа", 3), "ñañ…");
  EXPECT_EQ(truncate_chars("x", 0), "…");

  struct Case {
    ErrorKind kind;
    std::optional<std::uint16_t> status;
    std::optional<std::string> detail;
    bool rejection;
  };
  for (const auto& c : std::initializer_list<Case>{
           {ErrorKind::ProviderError, 400, "Unsupported REASONING.effort", true},
           {ErrorKind::ModelNoAccess, 422, "thinking is off", true},
           {ErrorKind::ProviderError, 400, "output_config", true},
           {ErrorKind::ProviderError, 500, "reasoning", false},
           {ErrorKind::ProviderError, 400, std::nullopt, false},
           {ErrorKind::KeyRejected, 400, "effort", false},
           {ErrorKind::ProviderError, 400, "something else", false}})
    EXPECT_EQ(is_effort_rejection({.detail = c.detail, .status = c.status, .kind = c.kind}),
              c.rejection)
        << c.detail.value_or("(none)");

  auto free = free_model_with_key_error("https://x/api/free-ai");
  EXPECT_EQ(free.kind, ErrorKind::InvalidResponse);
  EXPECT_EQ(free.status, 200);
  EXPECT_EQ(free.detail, "Selecciona un modelo para tu clave personal.");
  EXPECT_EQ(free.message, "La respuesta de Gemini no se pudo convertir en una acción válida.");
}

TEST(ProviderHttp, DecodesTheReplyByItsCharset) {
  World w;
  w.fake.script(
      {{.status = 500, .body = "se\xF1or", .content_type = "text/plain; charset=latin1"}});
  auto r = w.post(Provider::Openai);
  EXPECT_EQ(r.error().detail, "señor");
}

}  // namespace
}  // namespace tevask::ai
