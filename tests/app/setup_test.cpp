#include "app/setup.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "activities/activity.hpp"
#include "host/files.hpp"
#include "support/eventually.hpp"
#include "support/files.hpp"
#include "support/headless.hpp"
#include "support/temp_dir.hpp"

namespace tevask {
namespace {

namespace fs = std::filesystem;

using test::slurp;

std::string activity_json(const std::string& id, activities::ActivityStatus status) {
  activities::Activity a;
  a.id = id;
  a.folder = "/tmp";
  a.title = "Ver archivos grandes";
  a.status = status;
  a.created_at = 1700000000000;
  std::string out;
  activities::serialize(a, out);
  return out;
}

TEST(StartAndExit, OpenActivitiesAreClosedAndTheHistoryIsSavedAtExit) {
  test::TempDir data;
  auto dir = data.path() / "com.tevask.terminal";
  fs::create_directories(dir);
  std::string history =
      "[" +
      activity_json("11111111-1111-4111-8111-111111111111", activities::ActivityStatus::Running) +
      "," +
      activity_json("22222222-2222-4222-8222-222222222222", activities::ActivityStatus::Succeeded) +
      "]";
  ASSERT_TRUE(host::write_atomic(dir / "history.json", history));
  {
    test::Headless h({.data_home = data.path()});
    EXPECT_EQ(h.ok("scan_progress", {{"id", "x"}, {"cancel", false}}), Json(nullptr));
    EXPECT_EQ(h.close(), 0);
  }
  auto saved = json::parse(slurp(dir / "history.json"));
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_EQ(saved->size(), 2u);
  EXPECT_EQ((*saved)[0]["status"], "cancelled");
  EXPECT_EQ((*saved)[0]["message"], "Se interrumpió al cerrar Tevask.");
  EXPECT_EQ((*saved)[1]["status"], "succeeded");
}

TEST(StartAndExit, AFreshDataFolderStartsAndExitsCleanly) {
  test::TempDir data;
  test::Headless h({.data_home = data.path()});
  EXPECT_EQ(h.close(), 0);
  EXPECT_TRUE(fs::is_directory(data.path() / "com.tevask.terminal"));
  EXPECT_EQ(slurp(data.path() / "com.tevask.terminal" / "history.json"), "[]");
}

TEST(StartAndExit, TheStartRemovesWhatAKilledRunLeftHalfWritten) {
  test::TempDir data;
  auto dir = data.path() / "com.tevask.terminal";
  auto scripts = dir / "shell-integration";
  fs::create_directories(scripts);
  fs::create_directories(dir / "carpeta.json.tmp");
  test::write_file(data.path() / "ajeno.txt", "de otro");
  test::write_file(dir / "settings.json.tmp", "{\"medio");
  test::write_file(dir / "history.json.tmp", "[{");
  fs::create_symlink(data.path() / "ajeno.txt", dir / "sessions.json.tmp");
  test::write_file(dir / "notas.txt", "mías");
  test::write_file(scripts / "cd-0123456789abcdef", "/tmp");
  {
    test::Headless h({.data_home = data.path()});
    EXPECT_EQ(h.ok("scan_progress", {{"id", "x"}, {"cancel", false}}), Json(nullptr));
    for (const char* name : {"settings.json.tmp", "history.json.tmp", "sessions.json.tmp"})
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir / name))) << name;
    EXPECT_FALSE(fs::exists(scripts / "cd-0123456789abcdef"));
    EXPECT_EQ(h.close(), 0);
  }
  // What is not a save's leftover stays, and a link is never followed.
  EXPECT_EQ(slurp(data.path() / "ajeno.txt"), "de otro");
  EXPECT_EQ(slurp(dir / "notas.txt"), "mías");
  EXPECT_TRUE(fs::is_directory(dir / "carpeta.json.tmp"));
}

// A settings change the disk refused is not lost: the save is made again until the disk takes
// it, and the exit saves it too. What refuses the save is a folder where the file should go,
// which no write, root's included, gets past.
TEST(StartAndExit, ASettingsChangeTheDiskRefusedReachesTheFileOnceItCan) {
  test::TempDir data;
  auto dir = data.path() / "com.tevask.terminal";
  auto file = dir / "settings.json";
  fs::create_directories(dir);
  test::write_file(file, R"({"onboardingDone":true,"aiAutonomy":"ask"})");
  auto refuse = [&] {
    fs::remove(file);
    fs::create_directories(file / "obstacle");
  };
  auto allow = [&] { fs::remove_all(file); };
  auto autonomy = [&]() -> std::string {
    auto read = json::parse(slurp(file));
    return read && read->is_object() ? read->value("aiAutonomy", "") : "";
  };
  // Waits for the page's `n`th notice since the start.
  auto notice = [](test::Headless& h, int n) {
    int seen = 0;
    return h.wait_for(
        [&](const Json& l) { return l.value("event", "") == "tevask://notice" && ++seen == n; });
  };

  test::Headless h({.data_home = data.path()});
  // Answered once the start has read the file.
  ASSERT_EQ(h.ok("get_app_state")["aiAutonomy"], "ask");
  refuse();
  EXPECT_TRUE(h.ok("set_ai_autonomy", {{"autonomy", "auto"}}).is_null());
  EXPECT_FALSE(notice(h, 1).is_null());
  allow();
  // No further change is made: the retry alone writes the file.
  EXPECT_TRUE(test::eventually([&] { return autonomy() == "auto"; }));

  // A second episode, said again, that the exit closes.
  refuse();
  EXPECT_TRUE(h.ok("set_ai_autonomy", {{"autonomy", "ask"}}).is_null());
  EXPECT_FALSE(notice(h, 2).is_null());
  allow();
  EXPECT_EQ(h.close(), 0);
  EXPECT_EQ(autonomy(), "ask");
}

}  // namespace
}  // namespace tevask
