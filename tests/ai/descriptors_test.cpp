#include "ai/descriptors.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tevask::ai {
namespace {

using settings::Settings;
using List = std::vector<std::string>;

struct World {
  explicit World(std::string free = "http://127.0.0.1:9")
      : ai{nullptr, BaseUrls{.free = std::move(free)}} {}
  test::TempDir tmp;
  settings::SettingsStore store{tmp.path() / "settings.json", Settings{}};
  secrets::CachedKeyStore keys{secrets::make_memory_backend()};
  AiClient ai;
  ModelCache cache;
  ProviderDescriptor card(Provider p) { return provider_descriptor(store, keys, cache, ai, p); }
};

std::vector<std::string> ids(const ProviderDescriptor& d) {
  List out;
  for (const auto& m : d.models) out.push_back(m.id + (m.recommended ? "*" : ""));
  return out;
}

TEST(Descriptors, PresetsThenExtrasThenTheCacheThenTheCurrentModel) {
  World w;
  w.store.update([](Settings& s) {
    auto& openai = s.providers[Provider::Openai];
    openai.model_presets = List{"p-2", "p-1"};
    openai.extra_models = {"x", "p-1"};
    openai.model = "current";
  });
  w.cache.replace(Provider::Openai,
                  {{"gpt-6-luna", "Luna", true}, {"x", "X", false}, {"fetched", "Fetched", false}});
  auto card = w.card(Provider::Openai);
  // A fetched built-in model that is no preset comes after the extras, not recommended.
  EXPECT_EQ(ids(card), (List{"p-2*", "p-1*", "x", "gpt-6-luna", "fetched", "current"}));
  EXPECT_EQ(card.models[3].label, "Luna");
  EXPECT_EQ(card.models[2].label, "x");  // the first occurrence wins
  EXPECT_EQ(card.model, "current");
  EXPECT_FALSE(card.effort_supported);
}

TEST(Descriptors, AnyCloudKeyHidesTheFreeModelButNotTheStoredOne) {
  World w;
  w.store.update([](Settings& s) {
    s.providers[Provider::Gemini].model = std::string(kFreeModel);
    s.providers[Provider::Gemini].extra_models = {std::string(kFreeModel)};
  });
  w.cache.replace(Provider::Gemini, {{std::string(kFreeModel), "Gemini gratis", true}});
  auto free_card = w.card(Provider::Gemini);
  EXPECT_EQ(ids(free_card).back(), kFreeModel);
  EXPECT_TRUE(free_card.configured);

  ASSERT_TRUE(w.keys.save(Provider::Grok, "xai-0123456789"));
  auto card = w.card(Provider::Gemini);
  for (const auto& m : card.models) EXPECT_NE(m.id, kFreeModel);
  EXPECT_EQ(card.model, kFreeModel);
  EXPECT_FALSE(card.configured);
}

TEST(Descriptors, GeminiOffersTheFreeModelWhileTheBuildNamesItsEndpointAndNoCloudKeyIsStored) {
  World w;
  auto card = w.card(Provider::Gemini);
  ASSERT_FALSE(card.models.empty());
  EXPECT_EQ(card.models.back().id, kFreeModel);
  EXPECT_EQ(card.models.back().label, "Gemini gratis");
  EXPECT_FALSE(card.configured);

  ASSERT_TRUE(w.keys.save(Provider::Claude, "sk-ant-0123456789"));
  for (const auto& m : w.card(Provider::Gemini).models) EXPECT_NE(m.id, kFreeModel);

  World without{""};
  for (const auto& m : without.card(Provider::Gemini).models) EXPECT_NE(m.id, kFreeModel);
}

TEST(Descriptors, TheWrittenCardHasElevenMembersInOrder) {
  World w;
  auto local = to_json(w.card(Provider::Local));
  List keys;
  for (const auto& [k, v] : local.items()) keys.push_back(k);
  EXPECT_EQ(keys, (List{"id", "effort", "effortSupported", "name", "vendor", "keyHint",
                        "consoleUrl", "configured", "model", "models", "baseUrl"}));
  EXPECT_EQ(json::dump(local),
            R"({"id":"local","effort":"low","effortSupported":true,"name":"IA local",)"
            R"("vendor":"Ollama, LM Studio o compatible con OpenAI","keyHint":"Opcional",)"
            R"("consoleUrl":"https://ollama.com/download","configured":false,"model":"",)"
            R"("models":[],"baseUrl":"http://localhost:11434"})");
  EXPECT_TRUE(to_json(w.card(Provider::Claude))["baseUrl"].is_null());
}

}  // namespace
}  // namespace tevask::ai
