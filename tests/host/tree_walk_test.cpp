/*
 * Runs the folder walk over small trees made in a temporary directory, pulling entries one at a
 * time until none is left. The root comes first, at depth 0 with an empty relative path. What
 * happens between two pulls, on disk or through the walk itself, decides what the next pull
 * returns.
 */
#include "host/tree_walk.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "support/temp_dir.hpp"

namespace tevask::host {
namespace {

namespace fs = std::filesystem;
using Type = WalkEntry::Type;

TEST(TreeWalk, DepthFirstWithoutFollowingLinks) {
  test::TempDir tmp;
  fs::create_directories(tmp.path() / "a" / "b");
  std::ofstream(tmp.path() / "a" / "b" / "f") << "123";
  fs::create_directory_symlink(tmp.path() / "a", tmp.path() / "enlace");
  TreeWalk walk(tmp.path().string());
  std::set<std::string> seen;
  // Counted apart from the set, which would hide an entry returned twice.
  std::size_t count = 0;
  while (auto e = walk.next()) {
    ++count;
    // Path, type, depth and size: the 3-byte file becomes "a/b/f:2:3:3".
    seen.insert(e->relative + ":" + std::to_string(static_cast<int>(e->type)) + ":" +
                std::to_string(e->depth) + ":" + std::to_string(e->size));
  }
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(seen, (std::set<std::string>{":1:0:0", "a:1:1:0", "a/b:1:2:0", "a/b/f:2:3:3",
                                         "enlace:3:1:0"}));
}

TEST(TreeWalk, AFolderThatVanishesIsAnEntryOfItsOwn) {
  test::TempDir tmp;
  fs::create_directories(tmp.path() / "va" / "dentro");
  TreeWalk walk(tmp.path().string());
  ASSERT_EQ(walk.next()->depth, 0u);
  auto folder = walk.next();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->relative, "va");
  fs::remove_all(tmp.path() / "va");  // gone between being listed and being entered
  auto error = walk.next();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->type, Type::Error);
  EXPECT_EQ(error->relative, "va");
  EXPECT_EQ(error->error, ENOENT);
  EXPECT_FALSE(walk.next());
}

TEST(TreeWalk, SkippedFoldersAreNotEntered) {
  test::TempDir tmp;
  fs::create_directories(tmp.path() / "node_modules" / "x");
  TreeWalk walk(tmp.path().string());
  (void)walk.next();
  auto folder = walk.next();
  ASSERT_TRUE(folder);
  // Applies to the folder just returned, so it has to come before the next pull, which would
  // otherwise return x.
  walk.skip_children();
  EXPECT_FALSE(walk.next());
}

}  // namespace
}  // namespace tevask::host
