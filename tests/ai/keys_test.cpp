#include "ai/keys.hpp"

#include <gtest/gtest.h>

namespace tevask::ai {
namespace {

// A store that can be told to fail every read.
class Keys final : public secrets::KeyStore {
 public:
  Result<std::optional<secrets::Secret>> read(Provider p) override {
    if (failing) return fail("No se pudo leer la clave del almacén seguro: locked");
    return inner.read(p);
  }
  Result<void> save(Provider p, std::string_view key) override { return inner.save(p, key); }
  Result<void> remove(Provider p) override { return inner.remove(p); }
  bool has(Provider p) override { return inner.has(p); }
  bool failing = false;
  secrets::CachedKeyStore inner{secrets::make_memory_backend()};
};

struct World {
  explicit World(std::string gemini_model = "gemini-x") {
    settings::Settings s;
    s.providers[Provider::Gemini].model = std::move(gemini_model);
    store = std::make_unique<settings::SettingsStore>(std::nullopt, std::move(s));
  }
  std::expected<ResolvedKey, AiError> resolve(Provider p,
                                              std::optional<std::string_view> typed = {}) {
    return resolve_provider_key(*store, keys, p, typed);
  }
  std::unique_ptr<settings::SettingsStore> store;
  Keys keys;
};

TEST(ResolveProviderKey, TypedKeysWinWhenUsable) {
  World w;
  ASSERT_TRUE(w.keys.save(Provider::Claude, "guardada-123"));
  auto typed = w.resolve(Provider::Claude, "  tecleada-1  ");
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->key, "tecleada-1");
  EXPECT_TRUE(typed->typed);

  auto blank = w.resolve(Provider::Claude, " \t ");
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->key, "guardada-123");
  EXPECT_FALSE(blank->typed);

  w.keys.failing = true;  // a typed key with a bad byte never reaches the store
  for (std::string_view bad :
       {"con espacio", "tab\tdentro", "linea\nnueva", "clave\x7F", "ñandú-key"}) {
    auto r = w.resolve(Provider::Claude, bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().kind, ErrorKind::KeyRejected);
    EXPECT_EQ(r.error().message,
              "La clave contiene espacios, saltos de línea o caracteres no válidos.");
    EXPECT_EQ(r.error().status, std::nullopt);
    EXPECT_EQ(r.error().detail, std::nullopt);
  }
}

TEST(ResolveProviderKey, WithoutAStoredKey) {
  World w;
  auto local = w.resolve(Provider::Local);
  ASSERT_TRUE(local);
  EXPECT_EQ(local->key, "");
  auto openai = w.resolve(Provider::Openai);
  ASSERT_FALSE(openai);
  EXPECT_EQ(openai.error().kind, ErrorKind::NotConfigured);
  EXPECT_EQ(openai.error().message, "Todavía no has añadido una clave de ChatGPT.");
  EXPECT_FALSE(w.resolve(Provider::Gemini));

  World free{std::string(kFreeModel)};
  auto gratis = free.resolve(Provider::Gemini);
  ASSERT_TRUE(gratis);
  EXPECT_EQ(gratis->key, "");
  ASSERT_TRUE(free.keys.save(Provider::Grok, "clave-grok"));
  auto taken = free.resolve(Provider::Gemini);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().message, "Todavía no has añadido una clave de Gemini.");

  ASSERT_TRUE(w.keys.save(Provider::Local, "clave-local"));
  EXPECT_EQ(w.resolve(Provider::Local)->key, "clave-local");
}

TEST(ResolveProviderKey, AStoreFailureIsNotConfigured) {
  World w;
  w.keys.failing = true;
  auto r = w.resolve(Provider::Grok);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::NotConfigured);
  EXPECT_EQ(r.error().message, "No se pudo leer la clave del almacén seguro: locked");
}

}  // namespace
}  // namespace tevask::ai
