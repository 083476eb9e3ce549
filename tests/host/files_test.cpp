/*
 * Checks the file helpers on real files: atomic saves, backups of damaged text, moving a file
 * aside, reading, and writing new files. Most tests put an obstacle where a helper wants to write
 * (a folder, a link, a stale file, a taken name) and then look at both the target and the
 * obstacle. Results carry either a value or an error text, and the texts are checked for the path
 * they must name.
 */
#include "host/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace tevask::host {
namespace {

namespace fs = std::filesystem;

using test::slurp;

TEST(WriteAtomic, ReplacesTheFileWhole) {
  test::TempDir tmp;
  auto file = tmp.path() / "nested" / "settings.json";
  // The folder "nested" does not exist yet, so the save has to create it.
  ASSERT_TRUE(write_atomic(file, "{\"a\":1}"));
  EXPECT_EQ(slurp(file), "{\"a\":1}");
  // Two bytes over seven: a save that wrote in place without truncating would leave a tail of the
  // old text.
  ASSERT_TRUE(write_atomic(file, "{}"));
  EXPECT_EQ(slurp(file), "{}");
  EXPECT_FALSE(fs::exists(tmp.path() / "nested" / "settings.json.tmp"));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits. The file is private to its owner, and so is the folder made
  // for it.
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
  // The error must name the temporary path that failed, which tells this failure from one at the
  // rename.
  EXPECT_NE(r.error().find("history.json.tmp"), std::string::npos);
  EXPECT_EQ(r.error().find("new"), std::string::npos);  // never the content
  EXPECT_EQ(slurp(file), "old");
}

// A link left where the temporary file goes must not carry the save into another file, and a
// sibling left by a crash does not stop the save.
TEST(WriteAtomic, NeverWritesThroughWhatStandsAtTheTemporaryName) {
  test::TempDir tmp;
  auto file = tmp.path() / "settings.json";
  auto elsewhere = tmp.path() / "elsewhere";
  ASSERT_TRUE(write_atomic(elsewhere, "untouched"));
  fs::create_symlink(elsewhere, temp_sibling(file));
  ASSERT_TRUE(write_atomic(file, "new"));
  EXPECT_EQ(slurp(file), "new");
  EXPECT_EQ(slurp(elsewhere), "untouched");
  EXPECT_FALSE(fs::is_symlink(file));

  // Longer than "newer" on purpose: reusing the stale file without emptying it would leave its
  // tail in the result.
  std::ofstream(temp_sibling(file)) << "a stale half-written save that is longer";
  ASSERT_TRUE(write_atomic(file, "newer"));
  EXPECT_EQ(slurp(file), "newer");
  EXPECT_FALSE(fs::exists(temp_sibling(file)));
}

TEST(WriteAtomic, AKilledSaverNeverLeavesAPartialFile) {
  test::TempDir tmp;
  auto file = tmp.path() / "settings.json";
  // 4 MiB makes a save long enough for the kill to have a fair chance of landing inside it.
  std::string big(4 << 20, 'x');
  ASSERT_TRUE(write_atomic(file, "first"));
  for (int round = 0; round < 5; ++round) {
    // The child saves in a loop until it is killed, after 20, 27, 34, 41 and 48 ms in turn. It is
    // reaped before the file is read, so no writer is still active, and the next round starts with
    // whatever sibling the killed one left.
    pid_t child = ::fork();
    if (child == 0) {
      while (true) (void)write_atomic(file, big);
    }
    ::usleep(20'000 + round * 7'000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    auto text = slurp(file);
    // Both texts are right: a child killed before its first rename leaves "first" in place.
    EXPECT_TRUE(text == "first" || text == big) << "partial file of " << text.size() << " bytes";
  }
}

TEST(KeepDamaged, TheFirstBackupStaysAndLaterOnesGetTheirOwnName) {
  test::TempDir tmp;
  auto file = tmp.path() / "settings.json";
  // The text comes from the argument: settings.json itself is never created in this test.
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
  // Four calls, two files: the repeated texts gave back the paths they already had.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 2);
}

// A backup family already holding a link: the copy never goes through it.
TEST(KeepDamaged, NeverWritesThroughALinkAtTheBackupName) {
  test::TempDir tmp;
  auto file = tmp.path() / "history.json";
  auto elsewhere = tmp.path() / "elsewhere";
  ASSERT_TRUE(write_new(elsewhere, "mine"));
  fs::create_symlink(elsewhere, tmp.path() / "history.json.bak");
  auto kept = keep_damaged(file, "[", "json.bak");
  ASSERT_TRUE(kept) << kept.error();
  // A link counts as a taken name, so the copy goes to another one.
  EXPECT_NE(*kept, tmp.path() / "history.json.bak");
  EXPECT_EQ(slurp(*kept), "[");
  EXPECT_EQ(slurp(elsewhere), "mine");
}

TEST(MoveAside, TakesTheFirstFreeNameAndNeverReplacesOne) {
  test::TempDir tmp;
  auto file = tmp.path() / "sessions.json";
  ASSERT_TRUE(write_new(tmp.path() / "sessions.json.bak", "older"));
  // With .bak taken beforehand, "first" lands in .bak-1 and "second" in .bak-2. Each move frees
  // the original name, which write_new needs for the next round.
  for (const char* text : {"first", "second"}) {
    ASSERT_TRUE(write_new(file, text));
    ASSERT_TRUE(move_aside(file, "json.bak"));
  }
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(slurp(tmp.path() / "sessions.json.bak"), "older");
  EXPECT_EQ(slurp(tmp.path() / "sessions.json.bak-1"), "first");
  EXPECT_EQ(slurp(tmp.path() / "sessions.json.bak-2"), "second");
  auto gone = move_aside(file, "json.bak");
  ASSERT_FALSE(gone);
  EXPECT_NE(gone.error().find("sessions.json"), std::string::npos);
}

TEST(ReadFile, TellsAbsentFromUnreadable) {
  test::TempDir tmp;
  // A missing file is a success holding no value, while a folder, which exists but cannot be read
  // as a file, is an error. Callers can thus start afresh on the first without hiding the second.
  auto absent = read_file(tmp.path() / "none.json");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
  auto folder = read_file(tmp.path());
  EXPECT_FALSE(folder);
}

TEST(ReadFile, FollowsALinkOnlyWhenAllowed) {
  test::TempDir tmp;
  ASSERT_TRUE(write_new(tmp.path() / "real", "text"));
  fs::create_symlink(tmp.path() / "real", tmp.path() / "link");
  // Without the second argument links are followed; refusing them has to be asked for.
  EXPECT_EQ(read_file(tmp.path() / "link").value(), "text");
  auto refused = read_file(tmp.path() / "link", Links::Refuse);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("link"), std::string::npos);
}

TEST(WriteNew, RefusesATakenNameAndWritesEveryByte) {
  test::TempDir tmp;
  auto file = tmp.path() / "log";
  std::string big(3 << 20, 'z');  // more than one write takes at a time into a pipe
  ASSERT_TRUE(write_new(file, big));
  EXPECT_EQ(slurp(file), big);
  EXPECT_FALSE(write_new(file, "again"));
  EXPECT_EQ(slurp(file).size(), big.size());

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Fd read_end(fds[0]), write_end(fds[1]);
  std::string got;
  // The reader must run alongside the write: a pipe holds far less than 3 MiB, so write_all would
  // block for ever with nobody draining it.
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(read_end.get(), buf, sizeof buf)) > 0;)
      got.append(buf, static_cast<std::size_t>(n));
  });
  EXPECT_TRUE(write_all(write_end.get(), big));
  // Closing the last write end is what makes read return 0 and lets the thread finish; join would
  // hang without it. These two checks are EXPECT because an early return would destroy a joinable
  // thread and terminate the program.
  EXPECT_TRUE(write_end.close());
  reader.join();
  EXPECT_EQ(got, big);
}

}  // namespace
}  // namespace tevask::host
