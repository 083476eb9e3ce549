#include "ai/provider_settings.hpp"

#include <gtest/gtest.h>

#include "host/files.hpp"
#include "support/temp_dir.hpp"

namespace tevask::ai {

using namespace settings;
namespace {

using ai::Provider;
using List = std::vector<std::string>;

struct World {
  explicit World(Settings initial = {}) : store(tmp.path() / "settings.json", std::move(initial)) {}
  Settings file() {
    auto text = host::read_file(tmp.path() / "settings.json");
    EXPECT_TRUE(text && text->has_value());
    return *Settings::deserialize(**text);
  }
  test::TempDir tmp;
  SettingsStore store;
  secrets::CachedKeyStore keys{secrets::make_memory_backend()};
  // A build that names the free endpoint, and one that does not.
  AiClient ai{nullptr, BaseUrls{.free = "http://127.0.0.1:9"}};
  AiClient no_free{nullptr, BaseUrls{}};
};

TEST(ProviderModels, PresetsReplaceTheBuiltInListAndBlankModelsCountAsNone) {
  ProviderMap providers;
  providers[Provider::Gemini].model_presets = List{"g-a", "g-b"};
  providers[Provider::Claude].model_presets = List{};
  providers[Provider::Claude].model = "  \t";
  providers[Provider::Grok].model = " mine ";
  EXPECT_EQ(provider_models(providers, Provider::Gemini), (List{"g-a", "g-b"}));
  EXPECT_EQ(provider_model(providers, Provider::Gemini), "g-a");
  EXPECT_EQ(provider_models(providers, Provider::Claude).front(), "claude-haiku-5-5");
  EXPECT_EQ(provider_model(providers, Provider::Claude), "claude-haiku-5-5");
  EXPECT_EQ(provider_model(providers, Provider::Grok), " mine ");  // as stored
  EXPECT_EQ(provider_model(providers, Provider::Openai), "gpt-6-luna");
  EXPECT_EQ(provider_model(providers, Provider::Local), "");
  EXPECT_TRUE(provider_models(providers, Provider::Local).empty());
}

TEST(ProviderModels, TheFreeModelNeedsEveryCloudProviderWithoutAKey) {
  World w;
  EXPECT_TRUE(model_allowed(w.ai, w.keys, "gemini-3.5-flash-lite-gratis"));
  EXPECT_TRUE(model_allowed(w.ai, w.keys, "  gemini-3.5-flash-lite-gratis "));
  EXPECT_FALSE(model_allowed(w.ai, w.keys, "bad model"));
  // Without an endpoint the free model is no model at all, and does not make gemini ready.
  EXPECT_FALSE(model_allowed(w.no_free, w.keys, "gemini-3.5-flash-lite-gratis"));
  EXPECT_TRUE(model_allowed(w.no_free, w.keys, "gemini-4-carbon"));
  w.store.update(
      [](Settings& s) { s.providers[Provider::Gemini].model = std::string(ai::kFreeModel); });
  EXPECT_FALSE(provider_configured(w.store, w.keys, w.no_free, Provider::Gemini));
  EXPECT_TRUE(provider_configured(w.store, w.keys, w.ai, Provider::Gemini));
  EXPECT_FALSE(provider_configured(w.store, w.keys, w.ai, Provider::Claude));
  EXPECT_FALSE(provider_configured(w.store, w.keys, w.ai, Provider::Local));

  ASSERT_TRUE(w.keys.save(Provider::Grok, "xai-0123456789"));
  EXPECT_FALSE(model_allowed(w.ai, w.keys, "gemini-3.5-flash-lite-gratis"));
  EXPECT_TRUE(model_allowed(w.ai, w.keys, "grok-4.3"));
  EXPECT_FALSE(provider_configured(w.store, w.keys, w.ai, Provider::Gemini));
  EXPECT_TRUE(provider_configured(w.store, w.keys, w.ai, Provider::Grok));

  // The local server needs no key, only a stored address (any value).
  ASSERT_TRUE(w.keys.save(Provider::Local, "local-key-123"));
  EXPECT_FALSE(provider_configured(w.store, w.keys, w.ai, Provider::Local));
  w.store.update([](Settings& s) { s.providers[Provider::Local].base_url = ""; });
  EXPECT_TRUE(provider_configured(w.store, w.keys, w.ai, Provider::Local));
}

TEST(StoreProviderModel, RemembersOnlyIdsOutsideTheList) {
  World w;
  w.store.update([](Settings& s) { s.providers[Provider::Openai].model_presets = List{"p-1"}; });
  store_provider_model(w.store, Provider::Openai, " p-1 ");
  store_provider_model(w.store, Provider::Gemini, "gemini-4-carbon");
  store_provider_model(w.store, Provider::Gemini, ai::kFreeModel);
  store_provider_model(w.store, Provider::Gemini, "gemini-custom");
  store_provider_model(w.store, Provider::Gemini, "gemini-custom");
  auto s = w.file();  // every change was saved
  EXPECT_EQ(s.providers.at(Provider::Openai).model, "p-1");
  EXPECT_EQ(s.providers.at(Provider::Openai).extra_models, List{});
  EXPECT_EQ(s.providers.at(Provider::Gemini).model, "gemini-custom");
  EXPECT_EQ(s.providers.at(Provider::Gemini).extra_models, List{"gemini-custom"});
}

TEST(StoreProviderKey, ChecksTheKeyThenLeavesTheFreeModel) {
  struct Case {
    const char* key;
    const char* error;
  };
  const Case refused[] = {
      {"sk-1234", "La clave parece demasiado corta."},
      {"   sk-1234  ", "La clave parece demasiado corta."},
      {"sk-12 345678", "La clave contiene espacios, saltos de línea o caracteres no válidos."},
      {"sk-12\t345678", "La clave contiene espacios, saltos de línea o caracteres no válidos."},
      {"sk-ñ2345678", "La clave contiene espacios, saltos de línea o caracteres no válidos."},
  };
  for (const auto& c : refused) {
    World w;
    auto r = store_provider_key(w.store, w.keys, Provider::Claude, c.key);
    ASSERT_FALSE(r) << c.key;
    EXPECT_EQ(r.error(), c.error) << c.key;
    EXPECT_FALSE(w.keys.has(Provider::Claude));
    EXPECT_EQ(w.store.snapshot(), Settings{});
  }

  struct Switch {
    const char* why;
    std::optional<Provider> active;
    Provider key_for;
    std::optional<Provider> active_after;
  };
  const Switch switches[] = {
      {"gemini active on the free model hands over", Provider::Gemini, Provider::Claude,
       Provider::Claude},
      {"another active provider stays", Provider::Openai, Provider::Claude, Provider::Openai},
      {"a gemini key keeps gemini", Provider::Gemini, Provider::Gemini, Provider::Gemini},
  };
  for (const auto& c : switches) {
    Settings initial;
    initial.active_provider = c.active;
    auto& gemini = initial.providers[Provider::Gemini];
    gemini.model = std::string(ai::kFreeModel);
    gemini.extra_models = {std::string(ai::kFreeModel), "keep", std::string(ai::kFreeModel)};
    World w(initial);
    ASSERT_TRUE(store_provider_key(w.store, w.keys, c.key_for, "  sk-ant-0123456789  ")) << c.why;
    auto read = w.keys.read(c.key_for);
    EXPECT_EQ((*read)->view(), "sk-ant-0123456789") << c.why;
    auto s = w.file();
    EXPECT_EQ(s.active_provider, c.active_after) << c.why;
    EXPECT_EQ(s.providers.at(Provider::Gemini).model, std::nullopt) << c.why;
    EXPECT_EQ(s.providers.at(Provider::Gemini).extra_models, List{"keep"}) << c.why;
  }

  // No gemini entry yet: a default one is added.
  World w;
  ASSERT_TRUE(store_provider_key(w.store, w.keys, Provider::Grok, "xai-0123456789"));
  EXPECT_EQ(w.file().providers.at(Provider::Gemini), ProviderSettings{});
}

}  // namespace
}  // namespace tevask::ai
