#include "app/setup.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "activities/activity.hpp"
#include "host/files.hpp"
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

}  // namespace
}  // namespace tevask
