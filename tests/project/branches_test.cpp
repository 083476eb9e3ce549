/*
 * Tests switch_branch, which moves a repository to another branch on behalf of an open terminal
 * session. The fixture registers session "t1" in a committed repository that also has the branches
 * "otra" and "-x". Tests alter the session or the arguments, then ask git itself through current()
 * which branch is checked out, so a refusal that still switched would be noticed.
 */
#include "project/branches.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "activities/sample.hpp"
#include "support/git_repo.hpp"
#include "support/temp_dir.hpp"

namespace tevask::project {
namespace {

namespace fs = std::filesystem;

class BranchSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    test::isolate_git_config();
    // "git branch" refuses a name that starts with a dash, so the ref for "-x" is written directly
    // with update-ref.
    test::sh(repo, "git branch otra && git update-ref refs/heads/-x HEAD");
    sessions.register_opening(repo.string(), repo.string(), std::nullopt, "t1", std::nullopt);
  }
  std::string current() { return test::sh(repo, "git branch --show-current"); }

  test::TempDir tmp;
  fs::path repo = test::committed_repo(tmp);
  sessions::Sessions sessions{std::make_shared<activities::EventHub>(
      std::make_shared<activities::sample::RecordingSink>())};
};

TEST_F(BranchSwitch, ToAnExistingBranchAndToANewOne) {
  // Another spelling of the same folder, through a link, passes the folder test.
  fs::create_directory_symlink(repo, tmp.path() / "enlace");
  ASSERT_TRUE(switch_branch(sessions, "t1", (tmp.path() / "enlace").string() + "/", "otra", false));
  EXPECT_EQ(current(), "otra\n");

  auto made = switch_branch(sessions, "t1", repo.string(), "feature/nueva", true);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(current(), "feature/nueva\n");

  // A branch whose name starts with "-" is switched to as a name, never read as an option.
  ASSERT_TRUE(switch_branch(sessions, "t1", repo.string(), "-x", false));
  EXPECT_EQ(current(), "-x\n");
}

TEST_F(BranchSwitch, RefusalsLeaveTheBranchAlone) {
  struct Case {
    const char* what;
    std::string branch;
    bool create;
    std::string error;
  };
  // The first five rows expect a fixed message. An empty error marks the row where git does the
  // refusing, and there just the "git · " prefix is compared. "@{-1}" is git's shorthand for the
  // previously checked out branch, so it cannot serve as a new name.
  const Case cases[] = {
      {"a branch deleted since the list was shown", "borrada", false,
       "Esa rama local ya no existe."},
      {"a remote-looking name that is no local branch", "origin/main", false,
       "Esa rama local ya no existe."},
      {"a new name that is an option", "-f", true, "Git no admite ese nombre de rama."},
      {"an empty new name", "", true, "Git no admite ese nombre de rama."},
      {"a new name git expands", "@{-1}", true, "Git no admite ese nombre de rama."},
      {"a new name that already exists", "otra", true, ""},  // git's own words
  };
  for (const auto& c : cases) {
    auto r = switch_branch(sessions, "t1", repo.string(), c.branch, c.create);
    ASSERT_FALSE(r) << c.what;
    if (!c.error.empty())
      EXPECT_EQ(r.error(), c.error) << c.what;
    else
      EXPECT_TRUE(r.error().starts_with("git · ")) << c.what << ": " << r.error();
    EXPECT_EQ(current(), "main\n") << c.what;
  }
}

TEST_F(BranchSwitch, TheSessionMustBeLiveInTheFolderAndFree) {
  EXPECT_EQ(switch_branch(sessions, "nadie", repo.string(), "otra", false),
            fail("La terminal ya no está abierta."));
  // One message covers three states: another folder, an unknown folder and a busy session.
  const std::string moved = "La terminal ha cambiado de carpeta o está ocupada.";
  EXPECT_EQ(switch_branch(sessions, "t1", tmp.path().string(), "otra", false), fail(moved));
  sessions.update_session("t1", [](sessions::Session& s) { s.cwd.reset(); });
  EXPECT_EQ(switch_branch(sessions, "t1", repo.string(), "otra", false), fail(moved));
  // The folder is restored first, so that being busy is the one reason left to refuse. The call
  // asks to create "otra", which exists; getting this message and not git's shows that the session
  // is checked first.
  sessions.update_session("t1", [&](sessions::Session& s) { s.cwd = repo.string(); });
  sessions.set_session_busy("t1", "actividad");
  EXPECT_EQ(switch_branch(sessions, "t1", repo.string(), "otra", true), fail(moved));
  EXPECT_EQ(current(), "main\n");
}

}  // namespace
}  // namespace tevask::project
