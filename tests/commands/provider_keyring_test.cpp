// The key commands of the headless app against a real Secret Service: the test runs itself
// again inside a private D-Bus session with its own unlocked keyring.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/programs.hpp"
#include "support/headless.hpp"
#include "support/rerun.hpp"
#include "support/temp_dir.hpp"

namespace tevask {
namespace {

TEST(ProviderKeyring, KeysSavedFromThePageLiveInTheKeyringOnly) {
  const char* mode = std::getenv(test::kRerunMode);
  if (mode == nullptr) {
    auto session = platform::find_executable("dbus-run-session");
    auto daemon = platform::find_executable("gnome-keyring-daemon");
    if (!session || !daemon) GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon missing";
    test::TempDir home;
    test::expect_child_passed(
        test::run_again("keyring", test::private_keyring_wrapper(*session), home));
    return;
  }
  if (std::string(mode) != "keyring") GTEST_SKIP() << "unknown mode";

  test::TempDir data;
  // The app gets the private session's bus and no in-memory key store.
  test::Headless::Options options{
      .data_home = data.path(),
      .env = {{"DBUS_SESSION_BUS_ADDRESS", std::getenv("DBUS_SESSION_BUS_ADDRESS")}}};
  {
    test::Headless app(options);
    Json card =
        app.ok("save_provider_key", {{"provider", "grok"}, {"key", "  xai-keyring-0123456789 "}});
    EXPECT_EQ(card["id"], "grok");
    EXPECT_EQ(card["configured"], true);
    EXPECT_EQ(app.close(), 0);
  }
  std::ifstream file(data.path() / "com.tevask.terminal" / "settings.json");
  std::string settings{std::istreambuf_iterator<char>(file), {}};
  EXPECT_EQ(settings.find("xai-keyring"), std::string::npos);

  // A new start finds the key in the keyring; deleting it there is for good.
  test::Headless again(options);
  EXPECT_EQ(again.ok("get_app_state")["providers"][3]["configured"], true);
  EXPECT_EQ(again.ok("delete_provider_key", {{"provider", "grok"}})["configured"], false);
  EXPECT_EQ(again.ok("delete_provider_key", {{"provider", "grok"}})["configured"], false);
}

}  // namespace
}  // namespace tevask
