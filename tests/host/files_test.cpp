#include "host/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace tevask {
namespace {

namespace fs = std::filesystem;

using test::slurp;

TEST(WriteAtomic, ReplacesTheFileWhole) {
  test::TempDir tmp;
  auto file = tmp.path() / "nested" / "settings.json";
  ASSERT_TRUE(write_atomic(file, "{\"a\":1}"));
  EXPECT_EQ(slurp(file), "{\"a\":1}");
  ASSERT_TRUE(write_atomic(file, "{}"));
  EXPECT_EQ(slurp(file), "{}");
  EXPECT_FALSE(fs::exists(tmp.path() / "nested" / "settings.json.tmp"));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(WriteAtomic, AFailedSaveLeavesTheOldFile) {
  test::TempDir tmp;
  auto file = tmp.path() / "history.json";
  ASSERT_TRUE(write_atomic(file, "old"));
  // A folder where the temporary file must go makes the write fail before the rename.
  fs::create_directories(temp_sibling(file));
  auto r = write_atomic(file, "new");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("history.json.tmp"), std::string::npos);
  EXPECT_EQ(r.error().find("new"), std::string::npos);  // never the content
  EXPECT_EQ(slurp(file), "old");
}

TEST(WriteAtomic, AKilledSaverNeverLeavesAPartialFile) {
  test::TempDir tmp;
  auto file = tmp.path() / "settings.json";
  std::string big(4 << 20, 'x');
  ASSERT_TRUE(write_atomic(file, "first"));
  for (int round = 0; round < 5; ++round) {
    pid_t child = ::fork();
    if (child == 0) {
      while (true) (void)write_atomic(file, big);
    }
    ::usleep(20'000 + round * 7'000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    auto text = slurp(file);
    EXPECT_TRUE(text == "first" || text == big) << "partial file of " << text.size() << " bytes";
  }
}

TEST(KeepDamaged, TheFirstBackupStaysAndLaterOnesGetTheirOwnName) {
  test::TempDir tmp;
  auto file = tmp.path() / "settings.json";
  auto first = keep_damaged(file, "one", "json.bak");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, tmp.path() / "settings.json.bak");
  auto second = keep_damaged(file, "two", "json.bak");
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *first);
  EXPECT_EQ(slurp(*first), "one");
  EXPECT_EQ(slurp(*second), "two");
  // The same damaged text at a later start is not copied again.
  EXPECT_EQ(keep_damaged(file, "two", "json.bak"), second);
  EXPECT_EQ(keep_damaged(file, "one", "json.bak"), first);
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 2);
}

TEST(ReadFile, TellsAbsentFromUnreadable) {
  test::TempDir tmp;
  auto absent = read_file(tmp.path() / "none.json");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
  auto folder = read_file(tmp.path());
  EXPECT_FALSE(folder);
}

}  // namespace
}  // namespace tevask
