// The key store against a real Secret Service: the test runs itself again inside a private D-Bus
// session with its own gnome-keyring, unlocked by a test password, so the user's own keyring
// is never touched.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "host/process.hpp"
#include "platform/programs.hpp"
#include "secrets/key_store.hpp"
#include "support/rerun.hpp"
#include "support/temp_dir.hpp"

namespace tevask::secrets {
namespace {

using ai::Provider;

using test::expect_child_passed;
using test::run_again;
constexpr const char* kMode = test::kRerunMode;

TEST(SecretService, KeepsKeysInTheDesktopKeyring) {
  const char* mode = std::getenv(kMode);
  if (mode == nullptr) {
    auto session = platform::find_executable("dbus-run-session");
    auto daemon = platform::find_executable("gnome-keyring-daemon");
    if (!session || !daemon) GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon missing";
    test::TempDir home;
    expect_child_passed(run_again("keyring", test::private_keyring_wrapper(*session), home));
    return;
  }
  if (std::string(mode) != "keyring") GTEST_SKIP() << "unknown mode";

  auto keys = make_key_store(false);
  auto first = keys->read(Provider::Openai);
  ASSERT_TRUE(first) << first.error();
  EXPECT_FALSE(first->has_value());
  EXPECT_FALSE(keys->has(Provider::Openai));

  ASSERT_TRUE(keys->save(Provider::Openai, "sk-proj-0123456789abcdef"));
  auto read = keys->read(Provider::Openai);
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ((*read)->view(), "sk-proj-0123456789abcdef");

  // The entry's form: schema "com.tevask.terminal", attribute account = "api-key-openai".
  SecretSchema schema{};
  schema.name = "com.tevask.terminal";
  schema.attributes[0] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
  GError* error = nullptr;
  gchar* raw =
      secret_password_lookup_sync(&schema, nullptr, &error, "account", "api-key-openai", nullptr);
  ASSERT_EQ(error, nullptr);
  ASSERT_NE(raw, nullptr);
  EXPECT_STREQ(raw, "sk-proj-0123456789abcdef");
  secret_password_free(raw);

  // A new store for the same keyring sees the key; a delete removes it for good.
  auto later = make_key_store(false);
  EXPECT_TRUE(later->has(Provider::Openai));
  EXPECT_FALSE(later->has(Provider::Claude));
  ASSERT_TRUE(later->remove(Provider::Openai));
  ASSERT_TRUE(later->remove(Provider::Openai));
  EXPECT_FALSE(later->read(Provider::Openai)->has_value());
}

TEST(SecretService, WithoutASecretServiceEveryOperationFails) {
  const char* mode = std::getenv(kMode);
  if (mode == nullptr) {
    test::TempDir home;
    // No session bus at all: nothing may fall back to a file.
    auto env = platform::find_executable("env");
    if (!env) GTEST_SKIP() << "env missing";
    expect_child_passed(run_again(
        "none", {*env, "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus", "DISPLAY="}, home));
    EXPECT_TRUE(std::filesystem::is_empty(home.path() / "run"));
    EXPECT_FALSE(std::filesystem::exists(home.path() / "data"));
    return;
  }
  if (std::string(mode) != "none") GTEST_SKIP() << "unknown mode";
  auto keys = make_key_store(false);
  auto read = keys->read(Provider::Grok);
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().starts_with(
      "No se pudo leer la clave del almacén seguro: Couldn't access platform secure storage: "))
      << read.error();
  auto saved = keys->save(Provider::Grok, "xai-0123456789");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("No se pudo guardar la clave en el almacén seguro: "));
  EXPECT_FALSE(keys->remove(Provider::Grok));
  EXPECT_FALSE(keys->has(Provider::Grok));
}

}  // namespace
}  // namespace tevask::secrets
