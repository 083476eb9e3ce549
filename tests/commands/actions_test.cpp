// The folder summary, a block's file diff and the branch commands, end to end through
// tevask-headless with real git and a real bash session.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/git_block.hpp"
#include "support/git_repo.hpp"
#include "support/headless.hpp"
#include "support/temp_dir.hpp"

namespace tevask {
namespace {

namespace fs = std::filesystem;
using test::put;
using test::sh;

// The seeded block is stored under this id, and git_diff looks it up by the same one.
constexpr const char* kBlock = "6f1d2c3b-4a5e-4f60-8a7b-9c0d1e2f3a4b";

// Members are initialised in the order they are declared, so tmp has to stay above repo, whose
// initialiser uses it. The constructor body then works on a repository that already has its
// commit.
struct Fixture {
  Fixture() {
    test::isolate_git_config();
    // otra is created but not checked out, so main stays current. One line added to a.txt and one
    // untracked file make the two changes that folder_info reports.
    sh(repo, "git branch otra && printf 'dos\\n' >> a.txt && printf 'n\\n' > nuevo.txt");
  }
  // history.json holding one finished git-status block of the repository.
  void seed_block() { test::seed_git_status_block(data.path(), kBlock, repo, "Estado de Git"); }
  // Git inside the app gets no global or system configuration, so a setting of the machine cannot
  // alter the results.
  test::Headless start() {
    return test::Headless({.data_home = data.path(),
                           .env = {{"SHELL", "/bin/bash"},
                                   {"GIT_CONFIG_GLOBAL", "/dev/null"},
                                   {"GIT_CONFIG_NOSYSTEM", "1"}}});
  }

  test::TempDir data;
  test::TempDir tmp;
  fs::path repo = test::committed_repo(tmp);
};

TEST(ActionCommands, FolderInfoAndTheFileDiffOfABlock) {
  Fixture f;
  f.seed_block();
  auto h = f.start();
  auto info = h.ok("folder_info", {{"folder", f.repo.string()}});
  const Json expected = {{"canonicalPath", fs::canonical(f.repo).string()},
                         {"exists", true},
                         {"git", true},
                         {"branch", "main"},
                         {"kinds", Json::array()},
                         {"changes", 2},
                         {"ahead", 0},
                         {"behind", 0}};
  // The dumps are compared, so the order of the members is part of what is checked.
  EXPECT_EQ(info.dump(), expected.dump());
  // A relative path is answered with exists false, whereas leaving the argument out is an error
  // that names it.
  EXPECT_FALSE(h.ok("folder_info", {{"folder", "relativa"}})["exists"]);
  EXPECT_NE(h.err("folder_info", {}).find("folder"), std::string::npos);

  auto diff = h.ok("git_diff", {{"id", kBlock}, {"path", "a.txt"}, {"staged", false}});
  EXPECT_NE(diff["text"].get<std::string>().find("+dos"), std::string::npos) << diff.dump();
  EXPECT_FALSE(diff.contains("excerpts")) << "a small file has no excerpts key";
  EXPECT_EQ(diff["binary"], false);
  auto fresh = h.ok("git_diff", {{"id", kBlock}, {"path", "nuevo.txt"}, {"staged", false}});
  EXPECT_NE(fresh["text"].get<std::string>().find("+n"), std::string::npos);
  // An untracked file is only among the unstaged changes; asking for its staged diff is refused
  // instead of giving an empty text.
  EXPECT_EQ(h.err("git_diff", {{"id", kBlock}, {"path", "nuevo.txt"}, {"staged", true}}),
            "«nuevo.txt» no figura entre los cambios.");
  EXPECT_EQ(h.err("git_diff", {{"id", "otro"}, {"path", "a.txt"}, {"staged", false}}),
            "Ese bloque ya no existe.");
  EXPECT_NE(h.err("git_diff", {{"id", kBlock}, {"path", "a.txt"}}).find("staged"),
            std::string::npos);
}

TEST(ActionCommands, BranchesListedAndSwitchedForAnOpenTerminal) {
  Fixture f;
  auto h = f.start();
  EXPECT_EQ(h.ok("local_branches", {{"folder", f.repo.string()}}), Json::array({"main", "otra"}));
  auto empty = f.tmp.path() / "vacio";
  fs::create_directories(empty);
  // git init without a commit leaves main unborn: no branch exists yet, and the list is empty.
  sh(empty, "git init -q -b main .");
  EXPECT_EQ(h.ok("local_branches", {{"folder", empty.string()}}), Json::array());

  auto session = h.ok("open_session", {{"folder", f.repo.string()}});
  auto id = session["id"].get<std::string>();
  EXPECT_EQ(h.ok("switch_branch", {{"id", id}, {"folder", f.repo.string()}, {"branch", "otra"}}),
            Json(nullptr));
  // Read straight after the answer without waiting, so the switch must be complete when the
  // command returns.
  EXPECT_EQ(sh(f.repo, "git branch --show-current"), "otra\n");
  EXPECT_EQ(h.ok("switch_branch",
                 {{"id", id}, {"folder", f.repo.string()}, {"branch", "nueva"}, {"create", true}}),
            Json(nullptr));
  EXPECT_EQ(sh(f.repo, "git branch --show-current"), "nueva\n");
  // A null create counts as absent: main exists already and is simply checked out.
  EXPECT_EQ(
      h.ok("switch_branch",
           {{"id", id}, {"folder", f.repo.string()}, {"branch", "main"}, {"create", nullptr}}),
      Json(nullptr));
  EXPECT_EQ(sh(f.repo, "git branch --show-current"), "main\n");
  // A leading dash would make git take the name for an option.
  EXPECT_EQ(h.err("switch_branch",
                  {{"id", id}, {"folder", f.repo.string()}, {"branch", "-x"}, {"create", true}}),
            "Git no admite ese nombre de rama.");
  // The session sits in the repository, so naming another folder is refused even though the
  // terminal is open.
  EXPECT_EQ(h.err("switch_branch", {{"id", id}, {"folder", empty.string()}, {"branch", "otra"}}),
            "La terminal ha cambiado de carpeta o está ocupada.");
  EXPECT_EQ(
      h.err("switch_branch", {{"id", "nadie"}, {"folder", f.repo.string()}, {"branch", "otra"}}),
      "La terminal ya no está abierta.");
  EXPECT_EQ(h.close(), 0);
}

}  // namespace
}  // namespace tevask
