/*
 * Tests inspect_folder, which reports a folder's canonical path, project kinds, git branch and
 * counts of changes and of commits ahead or behind. Two helpers are tested on plain text:
 * branch_from_head parses a HEAD file and header_count parses the first line of git's short
 * status. The branch and the counts are found separately, so when git hangs or is not installed
 * the branch is still reported and the counts stay at zero. Tests with real repositories isolate
 * git's configuration before they create one.
 */
#include "project/folder_info.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "platform/programs.hpp"
#include "support/git_repo.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace tevask::project {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::put;
using test::sh;

TEST(FolderInfo, BranchFromTheHeadFile) {
  struct Case {
    const char* head;
    std::optional<std::string> branch;
  };
  // The prefix refs/heads/ is removed and the rest kept whole, slashes included. A detached HEAD
  // holds a commit id, shown by its first seven characters. Text that fits neither form gives no
  // branch.
  const Case cases[] = {
      {"ref: refs/heads/feature/x\n", "feature/x"},
      {"ref:refs/heads/main", "main"},
      {"ref: refs/remotes/origin/main", "refs/remotes/origin/main"},  // outside refs/heads/
      {"0123456789abcdef0123456789abcdef01234567\n", "0123456"},      // detached
      {"abcdef", std::nullopt},                                       // too short for an id
      {"ref", std::nullopt},
      {"  \n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(branch_from_head(c.head), c.branch) << c.head;
}

TEST(FolderInfo, AheadAndBehindFromTheStatusHeader) {
  struct Case {
    const char* header;
    std::uint32_t ahead, behind;
  };
  // A count that is missing, is not a number or does not fit gives zero. The largest 32-bit value,
  // 4294967295, is still read, and one more falls back to zero instead of wrapping.
  const Case cases[] = {
      {"## main...origin/main [ahead 2, behind 1]", 2, 1},
      {"## main...origin/main [behind 3]", 0, 3},
      {"## main", 0, 0},
      {"## main...origin/main [ahead 4294967296]", 0, 0},  // does not fit in 32 bits
      {"## main...origin/main [ahead 4294967295]", 4294967295u, 0},
      {"## main...origin/main [ahead x]", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(header_count(c.header, "ahead "), c.ahead) << c.header;
    EXPECT_EQ(header_count(c.header, "behind "), c.behind) << c.header;
  }
}

TEST(FolderInfo, WhatIsNotAnExistingAbsoluteFolderIsEmpty) {
  test::TempDir tmp;
  put(tmp.path() / "file.txt", "x");
  // A default FolderInfo is the expected answer for a bad path, so callers get the same shape with
  // "exists" false instead of an error.
  const FolderInfo empty;
  for (const auto& path : {std::string("relativa"), std::string(""),
                           (tmp.path() / "file.txt").string(), (tmp.path() / "gone").string()})
    EXPECT_EQ(inspect_folder(path), empty) << path;
  EXPECT_EQ(json::to_text(empty),
            R"({"canonicalPath":null,"exists":false,"git":false,"branch":null,"kinds":[],)"
            R"("changes":0,"ahead":0,"behind":0})");
}

TEST(FolderInfo, KindsComeFromMarkerFilesInTableOrder) {
  test::TempDir tmp;
  auto dir = tmp.path() / "p";
  // The Dockerfile is written first, yet "Rust" is expected before "Docker": the order does not
  // depend on how the files were created.
  put(dir / "Dockerfile", "FROM x\n");
  put(dir / "Cargo.toml", "[package]\n");
  fs::create_directories(dir / "package.json");  // a folder is no marker
  put(dir / "sub" / "go.mod", "module x\n");     // nor is a file below the folder
  auto info = inspect_folder(dir.string());
  EXPECT_TRUE(info.exists);
  EXPECT_FALSE(info.git);
  EXPECT_EQ(info.kinds, (std::vector<std::string>{"Rust", "Docker"}));
  EXPECT_EQ(info.canonical_path, fs::canonical(dir).string());
}

TEST(FolderInfo, ASubfolderOfARepositoryCountsTheWholeTree) {
  test::isolate_git_config();
  test::TempDir tmp;
  auto repo = test::committed_repo(tmp);
  // Three tracked files are modified and nuevo.txt is untracked, which makes four changes. All of
  // them lie outside x/y, the folder inspected. Git does not list the empty folder x/y itself.
  sh(repo,
     "printf 'b\\n' > b.txt && printf 'c\\n' > c.txt && git add b.txt c.txt && "
     "git commit -q -m dos && mkdir -p x/y && printf '1\\n' >> a.txt && "
     "printf '2\\n' >> b.txt && printf '3\\n' >> c.txt && printf n > nuevo.txt");
  // A link to the subfolder: the canonical path resolves it.
  fs::create_directory_symlink(repo / "x" / "y", tmp.path() / "enlace");
  auto info = inspect_folder((tmp.path() / "enlace").string());
  EXPECT_TRUE(info.git);
  EXPECT_EQ(info.branch, "main");
  EXPECT_EQ(info.changes, 4u);
  // The repository has no upstream branch, so there is nothing to be ahead of or behind.
  EXPECT_EQ(info.ahead, 0u);
  EXPECT_EQ(info.behind, 0u);
  EXPECT_EQ(info.canonical_path, fs::canonical(repo / "x" / "y").string());
}

TEST(FolderInfo, AheadBehindAndDetachedHeadFromARealRepository) {
  test::isolate_git_config();
  test::TempDir tmp;
  auto origin = test::committed_repo(tmp, "origin");
  sh(tmp.path(), "git clone -q origin clone");
  auto clone = tmp.path() / "clone";
  // This commit is made after the clone, so the clone lacks it. The fetch below makes it known
  // without merging it, and two local commits follow: two ahead, one behind.
  sh(origin, "printf x >> a.txt && git commit -qam remoto");
  sh(clone,
     "git fetch -q && printf y > y.txt && git add y.txt && git commit -qm uno && "
     "printf z > z.txt && git add z.txt && git commit -qm dos");
  auto info = inspect_folder(clone.string());
  EXPECT_EQ(info.branch, "main");
  EXPECT_EQ(info.changes, 0u);
  EXPECT_EQ(info.ahead, 2u);
  EXPECT_EQ(info.behind, 1u);

  // The full id is read before detaching; switching to a detached HEAD stays on the same commit,
  // so the id remains valid for the comparison.
  auto id = sh(clone, "git rev-parse HEAD");
  sh(clone, "git switch -q --detach HEAD");
  EXPECT_EQ(inspect_folder(clone.string()).branch, id.substr(0, 7));
}

TEST(FolderInfo, GitFilesOfWorktreesAndBrokenOnes) {
  test::isolate_git_config();
  test::TempDir tmp;
  auto repo = test::committed_repo(tmp);
  // In a linked worktree ".git" is a file that points to the real git folder. The branch must come
  // from the worktree's own HEAD, "otra", and not from the main tree's.
  sh(repo, "git worktree add -q -b otra ../arbol");
  auto worktree = inspect_folder((tmp.path() / "arbol").string());
  EXPECT_TRUE(worktree.git);
  EXPECT_EQ(worktree.branch, "otra");

  // A ".git" file whose target is gone: the search goes on to the repository above.
  put(repo / "sub" / ".git", "gitdir: ../../no-existe\n");
  put(repo / "sub" / "f.txt", "f");
  auto inner = inspect_folder((repo / "sub").string());
  EXPECT_TRUE(inner.git);
  EXPECT_EQ(inner.branch, "main");
}

TEST(FolderInfo, TheRepositorysMonitorProgramNeverRuns) {
  test::isolate_git_config();
  test::TempDir tmp;
  auto repo = test::committed_repo(tmp);
  auto marker = tmp.path() / "monitor-ran";
  put(tmp.path() / "monitor.sh", "#!/bin/sh\ntouch '" + marker.string() + "'\nexit 1\n");
  fs::permissions(tmp.path() / "monitor.sh", fs::perms::owner_all);
  // With this setting git status would run the script, which leaves the marker file behind. The
  // setting belongs to the repository, so opening a folder could otherwise start a program that
  // the folder chose.
  sh(repo, "git config core.fsmonitor '" + (tmp.path() / "monitor.sh").string() + "'");
  sh(repo, "printf x >> a.txt");
  auto info = inspect_folder(repo.string());
  // One change proves that git status did run, so the absent marker is not merely the result of a
  // skipped status.
  EXPECT_EQ(info.changes, 1u);
  EXPECT_FALSE(fs::exists(marker)) << "git status ran the repository's fsmonitor program";
}

TEST(FolderInfo, AGitStatusThatHangsLeavesTheCountsAtZero) {
  test::isolate_git_config();
  test::TempDir tmp;
  auto repo = test::committed_repo(tmp);
  sh(repo, "printf x >> a.txt");
  // An index that is a pipe with no writer: git blocks opening it.
  fs::remove(repo / ".git" / "index");
  ASSERT_EQ(::mkfifo((repo / ".git" / "index").c_str(), 0600), 0);
  auto started = std::chrono::steady_clock::now();
  auto info = inspect_folder(repo.string(), 300ms);
  // The limit passed is 300 ms; the bound of 10 s leaves room for a slow machine and still catches
  // a call that never returns.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "the limit did not hold";
  EXPECT_TRUE(info.git);
  EXPECT_EQ(info.branch, "main");
  EXPECT_EQ(info.changes, 0u);
}

TEST(FolderInfo, WithoutGitTheRepositoryIsStillSeen) {
  test::isolate_git_config();
  test::TempDir tmp;
  auto repo = test::committed_repo(tmp);
  sh(repo, "printf x >> a.txt");
  // The PATH copy is taken at its first use, which in this test process is the summary's own.
  fs::create_directories(tmp.path() / "bin");
  test::ScopedEnv path("PATH", (tmp.path() / "bin").string());
  // If an earlier test in the same process already caused the copy, git is still found and the
  // case cannot be set up, so it is skipped.
  if (platform::find_executable("git")) GTEST_SKIP() << "PATH was copied before this test";
  auto info = inspect_folder(repo.string());
  // The folder is recognised and its branch read without running git. The modified a.txt goes
  // uncounted, because counting needs the program.
  EXPECT_TRUE(info.git);
  EXPECT_EQ(info.branch, "main");
  EXPECT_EQ(info.changes, 0u);
}

}  // namespace
}  // namespace tevask::project
