#include "secrets/key_store.hpp"

#include <gtest/gtest.h>

namespace tevask::secrets {
namespace {

using ai::Provider;

// A backend that counts look-ups and can be told to fail, over the memory store.
class ScriptedBackend final : public SecretBackend {
 public:
  Result<std::optional<Secret>> lookup(const std::string& account) override {
    ++lookups;
    accounts.push_back(account);
    if (failing) return fail("Platform secure storage failure: locked");
    return memory->lookup(account);
  }
  Result<void> store(const std::string& account, Provider p, const Secret& key) override {
    accounts.push_back(account);
    if (failing) return fail("Platform secure storage failure: locked");
    return memory->store(account, p, key);
  }
  Result<void> clear(const std::string& account) override {
    if (failing) return fail("Platform secure storage failure: locked");
    return memory->clear(account);
  }

  std::unique_ptr<SecretBackend> memory = make_memory_backend();
  int lookups = 0;
  bool failing = false;
  std::vector<std::string> accounts;
};

struct Fixture {
  Fixture() {
    auto b = std::make_unique<ScriptedBackend>();
    backend = b.get();
    store = std::make_unique<CachedKeyStore>(std::move(b));
  }
  ScriptedBackend* backend;
  std::unique_ptr<CachedKeyStore> store;
};

TEST(KeyStore, ReadsSavesAndRemovesOneEntryPerProvider) {
  Fixture f;
  auto& keys = *f.store;
  ASSERT_TRUE(keys.save(Provider::Openai, "sk-proj-abcdefgh"));
  EXPECT_EQ(f.backend->accounts.back(), "api-key-openai");
  auto read = keys.read(Provider::Openai);
  ASSERT_TRUE(read);
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ((*read)->view(), "sk-proj-abcdefgh");
  EXPECT_FALSE(keys.read(Provider::Grok)->has_value());

  // An entry holding the empty text reads as no key.
  ASSERT_TRUE(f.backend->memory->store("api-key-claude", Provider::Claude, Secret("")));
  EXPECT_FALSE(keys.read(Provider::Claude)->has_value());
  EXPECT_FALSE(keys.has(Provider::Claude));

  ASSERT_TRUE(keys.remove(Provider::Openai));
  EXPECT_FALSE(keys.read(Provider::Openai)->has_value());
  EXPECT_TRUE(keys.remove(Provider::Local));  // nothing there: still done
  EXPECT_FALSE(keys.has(Provider::Local));
}

TEST(KeyStore, HasAsksTheStoreOnceUnlessItFailed) {
  Fixture f;
  auto& keys = *f.store;
  EXPECT_FALSE(keys.has(Provider::Gemini));
  EXPECT_FALSE(keys.has(Provider::Gemini));
  EXPECT_EQ(f.backend->lookups, 1);

  f.backend->failing = true;
  EXPECT_FALSE(keys.has(Provider::Grok));
  EXPECT_FALSE(keys.has(Provider::Grok));
  EXPECT_EQ(f.backend->lookups, 3);  // a failure is not remembered
  f.backend->failing = false;
  ASSERT_TRUE(f.backend->memory->store("api-key-grok", Provider::Grok, Secret("xai-1234567890")));
  EXPECT_TRUE(keys.has(Provider::Grok));

  // After a save or a delete the answer is known without asking.
  ASSERT_TRUE(keys.save(Provider::Claude, "sk-ant-12345678"));
  ASSERT_TRUE(keys.remove(Provider::Grok));
  int before = f.backend->lookups;
  EXPECT_TRUE(keys.has(Provider::Claude));
  EXPECT_FALSE(keys.has(Provider::Grok));
  EXPECT_EQ(f.backend->lookups, before);
}

TEST(KeyStore, FailuresKeepTheirSentenceAndTheCache) {
  Fixture f;
  auto& keys = *f.store;
  ASSERT_TRUE(keys.save(Provider::Gemini, "AIzaSyA-1234567890"));
  f.backend->failing = true;
  EXPECT_EQ(keys.read(Provider::Gemini).error(),
            "No se pudo leer la clave del almacén seguro: Platform secure storage failure: locked");
  EXPECT_EQ(keys.save(Provider::Gemini, "AIzaSyA-other-key").error(),
            "No se pudo guardar la clave en el almacén seguro: Platform secure storage failure: "
            "locked");
  EXPECT_EQ(keys.remove(Provider::Gemini).error(),
            "No se pudo eliminar la clave: Platform secure storage failure: locked");
  EXPECT_TRUE(keys.has(Provider::Gemini));  // a failed delete leaves the cache alone
}

TEST(KeyStore, RefusesAKeyOverTheLengthLimitBeforeStoring) {
  Fixture f;
  auto& keys = *f.store;
  EXPECT_TRUE(keys.save(Provider::Local, std::string(1280, 'k')));
  f.backend->accounts.clear();
  auto r = keys.save(Provider::Local, std::string(1281, 'k'));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "No se pudo guardar la clave en el almacén seguro: Attribute 'password encoded as "
            "UTF-16' is longer than platform limit of 2560 chars");
  EXPECT_TRUE(f.backend->accounts.empty());
  // Characters outside the basic plane take two UTF-16 units.
  std::string wide;
  for (int i = 0; i < 641; ++i) wide += "😀";
  EXPECT_FALSE(keys.save(Provider::Local, wide));
}

TEST(Secret, WipesWhatItHeld) {
  std::string buffer = "sk-ant-a-long-key-on-the-heap-0123456789";
  const char* bytes = buffer.data();
  wipe(buffer);
  EXPECT_TRUE(buffer.empty());
  for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(bytes[i], '\0');

  Secret a("sk-ant-another-long-key-0123456789");
  Secret b(std::move(a));
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): moved-from keys are empty
  EXPECT_EQ(b.view(), "sk-ant-another-long-key-0123456789");
}

}  // namespace
}  // namespace tevask::secrets
