// The provider setup commands through the headless app, with keys in memory.
#include <gtest/gtest.h>

#include <string>

#include "commands/app_fixture.hpp"

namespace tevask {
namespace {

constexpr const char* kShort = "La clave parece demasiado corta.";
constexpr const char* kBadChars =
    "La clave contiene espacios, saltos de línea o caracteres no válidos.";
constexpr const char* kBadModel = "Ese identificador de modelo no es válido.";
constexpr const char* kFree = "gemini-3.5-flash-lite-gratis";
const std::string kAddressMessage =
    "Escribe una dirección que empiece por http:// o https:// (por ejemplo, "
    "http://localhost:11434).";

class ProviderSetup : public test::AppFixture {
 protected:
  void SetUp() override { set_env("TEVASK_TEST_KEYSTORE", "memory"); }

  Json save_key(const char* provider, const std::string& key = "key-0123456789") {
    return app().ok("save_provider_key", {{"provider", provider}, {"key", key}});
  }
  Json active() { return saved()["activeProvider"]; }
  Json entry(const char* provider) { return saved()["providers"][provider]; }
  std::vector<std::string> model_ids(const Json& descriptor) {
    std::vector<std::string> out;
    for (const auto& m : descriptor["models"]) out.push_back(m["id"]);
    return out;
  }
};

// The page's free-model cases need a build or a test run that names the endpoint.
class ProviderSetupWithFree : public ProviderSetup {
 protected:
  void SetUp() override {
    ProviderSetup::SetUp();
    set_env("TEVASK_TEST_BASE_FREE", "http://127.0.0.1:9");
  }
};

TEST_F(ProviderSetup, SavingAKeyChecksItAndAnswersTheOneDescriptor) {
  struct Case {
    const char* what;
    std::string key;
    const char* error;
  };
  const Case refused[] = {
      {"seven bytes with a space: the length comes first", "sk- 123", kShort},
      {"seven bytes once trimmed", "   sk-1234   ", kShort},
      {"an inner space", "sk-0123 456789", kBadChars},
      {"a line break", "sk-0123\n456789", kBadChars},
      {"a tab", "sk-0123\t456789", kBadChars},
      {"a letter outside ASCII", "sk-0123ñ456789", kBadChars},
      {"DEL",
       "sk-0123\x7f"
       "456789",
       kBadChars},
  };
  for (const auto& c : refused)
    EXPECT_EQ(app().err("save_provider_key", {{"provider", "claude"}, {"key", c.key}}), c.error)
        << c.what;
  EXPECT_FALSE(app().ok("get_app_state")["providers"][1]["configured"]);

  Json card = save_key("claude", "  sk-ant-0123456789  ");
  ASSERT_TRUE(card.is_object()) << card;
  EXPECT_EQ(card["id"], "claude");
  EXPECT_EQ(card["configured"], true);
  // The key never reaches the settings file.
  EXPECT_EQ(file_text("settings.json").find("sk-ant-0123456789"), std::string::npos);
  EXPECT_TRUE(app().ok("get_app_state")["providers"][1]["configured"]);
}

TEST_F(ProviderSetup, DeletingAKeyHandsTheActiveRoleOn) {
  struct Case {
    const char* what;
    std::vector<const char*> keys;
    bool local_address;
    const char* deleted;
    Json expected;
  };
  const Case cases[] = {
      {"the first other cloud provider with a key",
       {"openai", "grok", "claude"},
       true,
       "openai",
       "claude"},
      {"the local server when no cloud key is left", {"grok"}, true, "grok", "local"},
      {"nobody when the local server has no address", {"grok"}, false, "grok", nullptr},
      {"deleting local's own key leaves nobody", {"local"}, true, "local", nullptr},
      {"a provider without a key still counts as deleted", {}, false, "claude", nullptr},
  };
  for (const auto& c : cases) {
    for (const char* p : {"gemini", "claude", "openai", "grok", "local"})
      app().ok("delete_provider_key", {{"provider", p}});
    app().ok("set_local_url", {{"url", c.local_address ? "http://127.0.0.1:8080" : ""}});
    for (const char* p : c.keys) save_key(p);
    app().ok("set_active_provider", {{"provider", c.deleted}});
    Json card = app().ok("delete_provider_key", {{"provider", c.deleted}});
    EXPECT_EQ(card["id"], c.deleted) << c.what;
    EXPECT_EQ(active(), c.expected) << c.what;
  }
  // A provider that is not the active one changes nothing about the active role.
  save_key("grok");
  app().ok("set_active_provider", {{"provider", "grok"}});
  app().ok("delete_provider_key", {{"provider", "claude"}});
  EXPECT_EQ(active(), "grok");
}

TEST_F(ProviderSetupWithFree, TheFreeModelIsChosenOnlyWhileNoCloudProviderHasAKey) {
  Json card = app().ok("set_provider_model", {{"provider", "gemini"}, {"model", kFree}});
  EXPECT_EQ(card["model"], kFree);
  EXPECT_EQ(card["configured"], true);
  EXPECT_EQ(active(), "gemini");
  // Not remembered as an extra model.
  EXPECT_EQ(entry("gemini")["extraModels"], Json::array());

  // Deleting gemini's key while it uses the free model forgets the model.
  app().ok("delete_provider_key", {{"provider", "gemini"}});
  EXPECT_TRUE(entry("gemini")["model"].is_null());

  app().ok("set_provider_model", {{"provider", "gemini"}, {"model", kFree}});
  // A key for another provider leaves the free model: gemini's model goes and the new key's
  // provider becomes the active one.
  card = save_key("openai");
  EXPECT_EQ(card["id"], "openai");
  EXPECT_TRUE(entry("gemini")["model"].is_null());
  EXPECT_EQ(active(), "openai");
  EXPECT_EQ(app().err("set_provider_model", {{"provider", "gemini"}, {"model", kFree}}), kBadModel);
  for (const auto& id : model_ids(app().ok("get_app_state")["providers"][0])) EXPECT_NE(id, kFree);
}

TEST_F(ProviderSetup, WithoutAnEndpointTheFreeModelIsOfferedNowhere) {
  seed_settings({{"providers", {{"gemini", {{"model", kFree}, {"extraModels", {kFree}}}}}}});
  EXPECT_EQ(app().err("set_provider_model", {{"provider", "gemini"}, {"model", kFree}}), kBadModel);
  Json gemini = app().ok("get_app_state")["providers"][0];
  EXPECT_EQ(gemini["model"], kFree);  // the stored model is shown, never offered
  EXPECT_EQ(gemini["configured"], false);
  for (const auto& id : model_ids(gemini)) EXPECT_NE(id, kFree);
}

TEST_F(ProviderSetup, ChoosingAModelChecksItStoresItAndMakesItsProviderActive) {
  for (const char* bad : {"", "   ", "a b", "../x", "/abs", "modelo-ñ", "a\\b"})
    EXPECT_EQ(app().err("set_provider_model", {{"provider", "openai"}, {"model", bad}}), kBadModel)
        << bad;
  EXPECT_TRUE(app().ok("get_app_state")["activeProvider"].is_null());

  Json card = app().ok("set_provider_model", {{"provider", "openai"}, {"model", "  my/model:7  "}});
  EXPECT_EQ(card["model"], "my/model:7");
  EXPECT_EQ(model_ids(card).back(), "my/model:7");
  EXPECT_EQ(active(), "openai");
  EXPECT_EQ(entry("openai")["extraModels"], Json::array({"my/model:7"}));
  // A listed model is stored but not remembered as an extra one.
  app().ok("set_provider_model", {{"provider", "openai"}, {"model", "gpt-5.4-mini"}});
  EXPECT_EQ(entry("openai")["model"], "gpt-5.4-mini");
  EXPECT_EQ(entry("openai")["extraModels"], Json::array({"my/model:7"}));
}

TEST_F(ProviderSetup, EffortGoesToTheSettingsAndTheCard) {
  EXPECT_EQ(app().ok("get_app_state")["providers"][3]["effort"], "low");
  Json card = app().ok("set_provider_effort", {{"provider", "grok"}, {"effort", "high"}});
  EXPECT_EQ(card["effort"], "high");
  EXPECT_EQ(card["effortSupported"], false);  // grok's default model does not take one
  EXPECT_EQ(entry("grok")["effort"], "high");
  card = app().ok("set_provider_effort", {{"provider", "grok"}, {"effort", {{"medium", nullptr}}}});
  EXPECT_EQ(card["effort"], "medium");
  card = app().ok("set_provider_model", {{"provider", "grok"}, {"model", "grok-4.3"}});
  EXPECT_EQ(card["effortSupported"], true);
  for (Json bad : {Json("High"), Json("none"), Json(2), Json(nullptr)})
    EXPECT_NE(
        app().err("set_provider_effort", {{"provider", "grok"}, {"effort", bad}}).find("effort"),
        std::string::npos)
        << bad;
  EXPECT_EQ(entry("grok")["effort"], "medium");
}

TEST_F(ProviderSetup, TheActiveProviderNeedsNothingAndBadProvidersAreRefused) {
  EXPECT_TRUE(app().ok("set_active_provider", {{"provider", "claude"}}).is_null());
  EXPECT_EQ(active(), "claude");
  for (Json bad : {Json("Claude"), Json(" claude"), Json(1), Json::object()}) {
    auto message = app().err("set_active_provider", {{"provider", bad}});
    EXPECT_NE(message.find("provider"), std::string::npos) << bad;
  }
  EXPECT_TRUE(app().ok("set_active_provider", {{"provider", {{"grok", nullptr}}}}).is_null());
  EXPECT_EQ(active(), "grok");
  EXPECT_TRUE(app().ok("open_provider_console", {{"provider", "openai"}}).is_null());
}

TEST_F(ProviderSetup, TheLocalAddressIsCheckedTrimmedAndCleared) {
  struct Case {
    const char* what;
    std::string url;
    Json stored;  // null: cleared; a string: stored exactly; absent: refused
    bool refused = false;
  };
  const Case cases[] = {
      {"spaces and slashes go", "  http://127.0.0.1:8080/v1/// ", "http://127.0.0.1:8080/v1"},
      {"https with a path", "https://models.example:9/api", "https://models.example:9/api"},
      {"the empty text clears", "", nullptr},
      {"spaces clear", "   ", nullptr},
      {"slashes alone clear", "///", nullptr},
      {"no scheme", "127.0.0.1:8080", nullptr, true},
      {"a host alone", "localhost", nullptr, true},
      {"another scheme", "ftp://127.0.0.1", nullptr, true},
      {"a scheme without host", "http://", nullptr, true},
      {"an inner space", "http://127.0.0.1/a b", nullptr, true},
      {"a no-break space", "http://127.0.0.1/a\u00a0b", nullptr, true},
      {"a C1 control", "http://127.0.0.1/a\u0085b", nullptr, true},
      {"a tab", "http://127.0.0.1/a\tb", nullptr, true},
      {"301 bytes", "http://h/" + std::string(292, 'a'), nullptr, true},
  };
  app().ok("set_local_url", {{"url", "http://10.0.0.1:1"}});
  for (const auto& c : cases) {
    app().ok("set_local_url", {{"url", "http://10.0.0.1:1"}});
    app().ok("set_active_provider", {{"provider", "local"}});
    if (c.refused) {
      EXPECT_EQ(app().err("set_local_url", {{"url", c.url}}), kAddressMessage) << c.what;
      EXPECT_EQ(entry("local")["baseUrl"], "http://10.0.0.1:1") << c.what;
      continue;
    }
    Json card = app().ok("set_local_url", {{"url", c.url}});
    EXPECT_EQ(card["id"], "local");
    EXPECT_EQ(entry("local")["baseUrl"], c.stored) << c.what;
    EXPECT_EQ(card["baseUrl"], c.stored.is_null() ? Json("http://localhost:11434") : c.stored)
        << c.what;
    EXPECT_EQ(card["configured"], !c.stored.is_null()) << c.what;
    // Clearing the address leaves no active provider; setting one never changes it.
    EXPECT_EQ(active(), c.stored.is_null() ? Json() : Json("local")) << c.what;
  }
  // 300 bytes are accepted.
  std::string longest = "http://h/" + std::string(291, 'a');
  EXPECT_EQ(app().ok("set_local_url", {{"url", longest}})["baseUrl"], longest);
}

}  // namespace
}  // namespace tevask
