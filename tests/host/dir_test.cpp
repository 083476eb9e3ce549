/*
 * Runs directory handles against a real temporary tree. Each test builds its files with
 * std::filesystem, acts through a handle or an opened descriptor, and checks the outcome from both
 * sides, so that a handle resolving names in the wrong place shows up. Symbolic links recur
 * because stat, open_path and open_for_reading must not go through them.
 */
#include "host/dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace tevask::host {
namespace {

namespace fs = std::filesystem;

// Comparing the whole set of names, not one expected file, is what exposes a leftover sibling.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

TEST(Dir, ListsEntriesWithTheirKindsAndStatsThemWithoutFollowingLinks) {
  test::TempDir tmp;
  fs::create_directory(tmp.path() / "sub");
  std::ofstream(tmp.path() / "file.txt") << "12345";
  fs::create_symlink(tmp.path() / "file.txt", tmp.path() / "link");
  auto dir = Dir::open(tmp.path());
  ASSERT_TRUE(dir);
  std::set<std::string> seen;
  while (true) {
    // Two layers: a failed result is a read error, an empty value inside a good one is the end of
    // the listing. The assertion also keeps an error from looping.
    auto entry = dir->next();
    ASSERT_TRUE(entry);
    if (!*entry) break;
    seen.insert((*entry)->name);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"sub", "file.txt", "link"}));
  // The stream is a temporary, closed at the end of its statement, so all five bytes are on disk
  // by now.
  EXPECT_EQ(dir->stat("file.txt")->size, 5u);
  EXPECT_EQ(dir->stat("link")->type, EntryType::Link);
  EXPECT_EQ(dir->stat("sub")->type, EntryType::Directory);
  EXPECT_EQ(dir->stat("gone").error(), std::errc::no_such_file_or_directory);
}

// What was checked by name is what gets opened: a link anywhere on the way is refused, and a
// leading "/" does not restart at the system's root.
TEST(Dir, OpensAPathBelowItselfOneComponentAtATimeNeverThroughALink) {
  test::TempDir tmp;
  fs::create_directories(tmp.path() / "a" / "b");
  fs::create_directory_symlink(tmp.path() / "a", tmp.path() / "to_a");
  auto top = Dir::open(tmp.path());
  ASSERT_TRUE(top);
  auto b = top->open_path("/a/b");
  ASSERT_TRUE(b);
  // Creating through the handle and looking by full path proves that "/a/b" was resolved below the
  // temporary folder.
  ASSERT_TRUE(b->create("here"));
  EXPECT_TRUE(fs::exists(tmp.path() / "a" / "b" / "here"));
  EXPECT_FALSE(top->open_path("to_a/b"));
  EXPECT_FALSE(Dir::open(tmp.path() / "to_a", Links::Refuse));
  EXPECT_TRUE(Dir::open(tmp.path() / "to_a", Links::Follow));
}

TEST(Dir, AReplacementIsWholeOrNothingAndLeavesNoSiblingBehind) {
  test::TempDir tmp;
  std::ofstream(tmp.path() / "notes.txt") << "old";
  auto dir = Dir::open(tmp.path());
  ASSERT_TRUE(dir);

  // The callback's failure comes back unchanged as the result, and the old text must still be in
  // place.
  auto refused = dir->replace_atomically("notes.txt", "new", 0640,
                                         [] { return Result<void>(fail("cambiado")); });
  EXPECT_EQ(refused, Result<void>(fail("cambiado")));
  EXPECT_EQ(test::slurp(tmp.path() / "notes.txt"), "old");
  EXPECT_EQ(names_in(tmp.path()), (std::set<std::string>{"notes.txt"}));

  ASSERT_TRUE(dir->replace_atomically("notes.txt", "new", 0640));
  EXPECT_EQ(test::slurp(tmp.path() / "notes.txt"), "new");
  EXPECT_EQ(dir->stat("notes.txt")->permissions, 0640u);
  EXPECT_EQ(names_in(tmp.path()), (std::set<std::string>{"notes.txt"}));
}

TEST(Dir, OpeningForReadingNeverWaitsOnAPipeNorFollowsALink) {
  test::TempDir tmp;
  ASSERT_EQ(::mkfifo((tmp.path() / "pipe").c_str(), 0600), 0);
  std::ofstream(tmp.path() / "file.txt") << "x";
  fs::create_symlink(tmp.path() / "file.txt", tmp.path() / "link");
  // A blocking open of a FIFO with no writer would never return.
  auto pipe = open_for_reading(tmp.path() / "pipe");
  ASSERT_TRUE(pipe);
  EXPECT_EQ(stat_fd(*pipe)->type, EntryType::Other);
  EXPECT_FALSE(open_for_reading(tmp.path() / "link"));
  EXPECT_EQ(read_link(tmp.path() / "link"), (tmp.path() / "file.txt").string());
}

}  // namespace
}  // namespace tevask::host
