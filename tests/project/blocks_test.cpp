/*
 * Tests block_file_diff, which takes a stored block's id, a path and a side, and gives the diff
 * text of that file or an error. The fixture pairs a committed repository with an activity store:
 * block() stores any chosen result, while status_block() stores a real git status of the
 * repository. Paths are checked against that stored list, so a test must change the working tree
 * before it calls status_block().
 */
#include "project/blocks.hpp"

#include <gtest/gtest.h>

#include "actions/git.hpp"
#include "activities/sample.hpp"
#include "support/git_repo.hpp"
#include "support/temp_dir.hpp"

namespace tevask::project {
namespace {

using activities::ActivityResult;
using activities::GitResult;

class BlockDiff : public ::testing::Test {
 protected:
  void SetUp() override { test::isolate_git_config(); }

  // A block whose stored result is `result`, as the git status action leaves it.
  std::string block(std::optional<ActivityResult> result) {
    // The activity is created without a result, so the result is written in a second step, and the
    // returned id is the handle the diff looks up.
    auto a = store.create_activity(repo.string(), activities::Origin::quick(), std::nullopt,
                                   activities::Action::git_status(),
                                   activities::ActivityStatus::Succeeded, "Estado de Git");
    EXPECT_TRUE(a);
    store.with_activity(a->id, [&](activities::Activity& stored) { stored.result = result; });
    return a->id;
  }
  std::string status_block() {
    auto status = actions::git_status(repo.string());
    EXPECT_TRUE(status.result);
    return block(ActivityResult{*status.result});
  }

  // Declared before repo because repo's initialiser uses it, and members are built in declaration
  // order.
  test::TempDir tmp;
  std::filesystem::path repo = test::committed_repo(tmp);
  activities::ActivityStore store{std::make_shared<activities::EventHub>(
      std::make_shared<activities::sample::RecordingSink>())};
};

TEST_F(BlockDiff, EachKindOfChangeIsDiffedFromItsSide) {
  // Both branches add c.txt with different text, so the merge fails with a conflict; "|| true"
  // keeps the && chain going. Then a.txt is staged as "dos" and rewritten as "tres", which gives
  // its two sides different diffs.
  test::sh(repo,
           "git switch -q -c otra && printf 'c\\n' > c.txt && git add c.txt && git commit -qm otra "
           "&& git switch -q main && printf 'd\\n' > c.txt && git add c.txt && git commit -qm main "
           "&& (git merge -q otra >/dev/null 2>&1 || true) && printf 'dos\\n' > a.txt && "
           "git add a.txt && printf 'tres\\n' > a.txt && printf 'nuevo\\n' > nuevo.txt");
  auto id = status_block();

  auto staged = block_file_diff(store, id, "a.txt", true);
  ASSERT_TRUE(staged) << staged.error();
  EXPECT_NE(staged->text.find("+dos"), std::string::npos) << staged->text;
  auto worktree = block_file_diff(store, id, "a.txt", false);
  ASSERT_TRUE(worktree) << worktree.error();
  EXPECT_NE(worktree->text.find("+tres"), std::string::npos) << worktree->text;

  // An untracked file has nothing in the index to compare with, so its whole content shows up as
  // added lines.
  auto fresh = block_file_diff(store, id, "nuevo.txt", false);
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_NE(fresh->text.find("+nuevo"), std::string::npos) << fresh->text;
  EXPECT_FALSE(fresh->excerpts);

  for (bool side : {true, false})
    EXPECT_TRUE(block_file_diff(store, id, "c.txt", side)) << "a conflict, staged " << side;
}

TEST_F(BlockDiff, OnlyPathsTheStatusListsReachGit) {
  test::sh(repo, "printf 'nuevo\\n' > nuevo.txt && printf x >> a.txt");
  auto id = status_block();
  struct Case {
    const char* what;
    std::string path;
    bool staged;
  };
  // The match is exact on path and side. a.txt is changed here, yet "./a.txt" and "A.txt" are
  // refused because the list holds neither spelling.
  const Case cases[] = {
      {"the staged side of an untracked file", "nuevo.txt", true},
      {"another letter case", "A.txt", false},
      {"another spelling git would accept", "./a.txt", false},
      {"a path that is no change", "b.txt", false},
      {"a path outside the repository", "../fuera.txt", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(block_file_diff(store, id, c.path, c.staged),
              fail("«" + c.path + "» no figura entre los cambios."))
        << c.what;
}

TEST_F(BlockDiff, BlocksThatShowNoRepository) {
  EXPECT_EQ(block_file_diff(store, "no-existe", "a.txt", false), fail("Ese bloque ya no existe."));
  const std::optional<ActivityResult> results[] = {
      std::nullopt,
      ActivityResult{GitResult{activities::GitNotRepository{"/tmp"}}},
      ActivityResult{GitResult{activities::GitNotInstalled{"Git no está instalado."}}},
      ActivityResult{activities::ScriptsResult{}},
  };
  for (const auto& r : results)
    EXPECT_EQ(block_file_diff(store, block(r), "a.txt", false),
              fail("Este bloque no muestra un repositorio de Git."));
}

TEST_F(BlockDiff, AStoredPathThatLeavesTheRepositoryIsRefusedByTheDiff) {
  // A status stored by an older run, or edited on disk, may list anything.
  activities::GitRepoStatus status;
  status.root = repo.string();
  // The path is in the stored list, so it passes the check tested above. The different error text
  // shows that the refusal comes later, while the diff is being read.
  status.unstaged.push_back({"../../etc/passwd", std::nullopt, "M", "Modificado"});
  auto id = block(ActivityResult{GitResult{status}});
  auto diff = block_file_diff(store, id, "../../etc/passwd", false);
  ASSERT_FALSE(diff);
  EXPECT_TRUE(diff.error().starts_with("No se pudieron leer los cambios de «../../etc/passwd»: "))
      << diff.error();
}

}  // namespace
}  // namespace tevask::project
