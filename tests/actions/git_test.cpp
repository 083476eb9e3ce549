// The git runner, the status action and the local branches, against repositories made by the
// tests with the real git.
#include "actions/git.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/git_repo.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace tevask::actions {
namespace {

namespace fs = std::filesystem;
using activities::GitChange;
using activities::GitNotInstalled;
using activities::GitNotRepository;
using activities::GitRepoStatus;
using test::committed_repo;
using test::put;
using test::sh;

// Fixture for the tests that start the real git. GoogleTest builds a new object for each test, so
// repositories in `tmp` never carry over from one test to the next. The porcelain tests only parse
// text and do without it.
class GitStatusTest : public ::testing::Test {
 protected:
  // Runs before the test body, so the isolation is in place before any repository is made or git
  // is started.
  void SetUp() override { test::isolate_git_config(); }
  test::TempDir tmp;
};

// Builds text in the shape of `git status --porcelain -z`: each entry is followed by a NUL, the
// last one included. `{"R  new", "old"}` becomes `R  new\0old\0`.
std::string records(std::initializer_list<std::string_view> entries) {
  std::string out;
  for (auto e : entries) {
    out += e;
    // Added as a char: the string literal "\0" would be read as an empty C string and add nothing.
    out += '\0';
  }
  return out;
}

// Each case feeds a header and no change records, so `clean` must stay true whatever the header
// says.
TEST(GitPorcelain, BranchHeaders) {
  struct Case {
    const char* header;
    std::optional<std::string> branch, upstream;
    std::uint32_t ahead, behind;
  };
  // A count that can't be read gives 0 without spoiling its neighbour: `ahead x, behind 4` still
  // yields behind 4. 99999999999 doesn't fit in 32 bits and gives 0, while 4294967295, the largest
  // value that fits, is kept. A gone upstream keeps its name with both counts at 0. After `No
  // commits yet on` the whole rest is the branch, so `a...b` isn't split at the dots.
  const Case cases[] = {
      {"## main...origin/main [ahead 2, behind 1]", "main", "origin/main", 2, 1},
      {"## main...origin/main [gone]", "main", "origin/main", 0, 0},
      {"## main", "main", std::nullopt, 0, 0},
      {"## No commits yet on main", "main", std::nullopt, 0, 0},
      {"## No commits yet on a...b", "a...b", std::nullopt, 0, 0},
      {"## HEAD (no branch)", std::nullopt, std::nullopt, 0, 0},
      {"## main...up [ahead +3]", "main", "up", 3, 0},
      {"## main...up [ahead x, behind 4]", "main", "up", 0, 4},
      {"## main...up [ahead 99999999999]", "main", "up", 0, 0},
      {"## main...up [behind 4294967295]", "main", "up", 0, 4294967295u},
  };
  for (const auto& c : cases) {
    auto s = parse_porcelain(records({c.header}), "/r");
    EXPECT_EQ(s.branch, c.branch) << c.header;
    EXPECT_EQ(s.upstream, c.upstream) << c.header;
    EXPECT_EQ(s.ahead, c.ahead) << c.header;
    EXPECT_EQ(s.behind, c.behind) << c.header;
    EXPECT_TRUE(s.clean) << c.header;
  }
}

// A record starts with two letters, the first for the index and the second for the working tree,
// and each can give its own change. `MM f` therefore puts `f` in both the staged and the unstaged
// list.
TEST(GitPorcelain, ChangeRecordsLandInTheirLists) {
  auto ch = [](std::string path, std::optional<std::string> orig, std::string code,
               std::string label) {
    return GitChange{path, orig, code, label};
  };
  // The four lists are what the parser must produce from `out`; the value expected of `clean` is
  // derived from them in the loop below.
  struct Case {
    const char* name;
    std::string out;
    std::vector<GitChange> staged, unstaged, untracked, conflicted;
  };
  // With `-z` a rename's former path is an entry of its own after the new one, and must not be
  // read as another change. `substr(0, 6)` cuts `R  new` off just before its NUL, so neither
  // terminator nor former path is left. The short entries have at most three bytes, too few for
  // two letters, a space and a path. In the last case the euro sign's first byte stands where the
  // space belongs, so a path taken from the fourth byte would start in the middle of that
  // character.
  std::vector<Case> cases = {
      {"rename carries the former path",
       records({"R  new", "old"}),
       {ch("new", "old", "R", "Renombrado")},
       {},
       {},
       {}},
      {"rename then modified: the unstaged part has no former path",
       records({"RM new", "old"}),
       {ch("new", "old", "R", "Renombrado")},
       {ch("new", std::nullopt, "M", "Modificado")},
       {},
       {}},
      {"both sides modified",
       records({"MM f"}),
       {ch("f", std::nullopt, "M", "Modificado")},
       {ch("f", std::nullopt, "M", "Modificado")},
       {},
       {}},
      {"working tree only",
       records({" M f"}),
       {},
       {ch("f", std::nullopt, "M", "Modificado")},
       {},
       {}},
      {"untracked", records({"?? f"}), {}, {}, {ch("f", std::nullopt, "?", "Nuevo")}, {}},
      {"ignored gives nothing", records({"!! f"}), {}, {}, {}, {}},
      {"unknown letter", records({"X  f"}), {ch("f", std::nullopt, "X", "Cambiado")}, {}, {}, {}},
      {"short entries are skipped", records({"M", "", "M ", "M  "}), {}, {}, {}, {}},
      {"rename as the last entry has no former path",
       records({"R  new"}).substr(0, 6),
       {ch("new", std::nullopt, "R", "Renombrado")},
       {},
       {},
       {}},
      {"a path that starts inside a character is skipped",
       records({"M \xE2\x82\xACx"}),
       {},
       {},
       {},
       {}},
  };
  // Every unmerged pair is one conflict, and nothing staged.
  for (const char* pair : {"UU", "AA", "DD", "AU", "UA", "DU", "UD"}) {
    // The two letters are not kept: each pair must come out as code `U` with the same label.
    // Although `AA` or `DU` hold letters that mean a staged change elsewhere, the staged list
    // stays empty.
    cases.push_back({pair,
                     records({std::string(pair) + " f"}),
                     {},
                     {},
                     {},
                     {ch("f", std::nullopt, "U", "Sin fusionar")}});
  }
  for (const auto& c : cases) {
    auto s = parse_porcelain(c.out, "/r");
    EXPECT_EQ(s.staged, c.staged) << c.name;
    EXPECT_EQ(s.unstaged, c.unstaged) << c.name;
    EXPECT_EQ(s.untracked, c.untracked) << c.name;
    EXPECT_EQ(s.conflicted, c.conflicted) << c.name;
    // Ignored and skipped records leave all four lists empty, so those cases expect a clean
    // repository.
    EXPECT_EQ(s.clean,
              c.staged.empty() && c.unstaged.empty() && c.untracked.empty() && c.conflicted.empty())
        << c.name;
  }
}

// The cap applies to each list by itself: 2500 staged records give 2000 kept and 500 omitted, and
// 5000 untracked ones give 2000 and 3000, with neither using up the other's room.
TEST(GitPorcelain, EachListKeepsTheFirst2000AndCountsTheRest) {
  std::string out;
  for (int i = 0; i < 2500; ++i) out += fmt::format("A  f{}", i) + '\0';
  for (int i = 0; i < 5000; ++i) out += fmt::format("?? n{}", i) + '\0';
  // The only conflict comes after two lists have overflowed, and its own omitted count must still
  // be 0.
  out += std::string("UU c") + '\0';
  auto s = parse_porcelain(out, "/r");
  // Fatal on a wrong size, since `back()` on an empty list would be undefined. The last path is
  // `f1999` because the records are numbered from 0 and the first 2000 stay.
  ASSERT_EQ(s.staged.size(), 2000u);
  EXPECT_EQ(s.staged.back().path, "f1999");
  EXPECT_EQ(s.staged_omitted, 500u);
  EXPECT_EQ(s.untracked.size(), 2000u);
  EXPECT_EQ(s.untracked_omitted, 3000u);
  EXPECT_EQ(s.conflicted_omitted, 0u);
  EXPECT_EQ(s.unstaged_omitted, 0u);
  EXPECT_FALSE(s.clean);
  // The counts travel with the record, and a record saved before them still reads.
  json::TreeWriter w;
  // `write_members` writes only the members, so the caller has to open and close the object around
  // it.
  w.begin_object();
  activities::write_members(w, activities::GitResult{s});
  w.end_object();
  EXPECT_EQ(w.take()["untrackedOmitted"], 3000);
  // This record has none of the omitted counts. Reading it must succeed and leave them at 0
  // instead of failing on a missing field.
  auto old = json::parse(R"({"state":"repository","root":"/r","branch":null,"upstream":null,)"
                         R"("ahead":0,"behind":0,"staged":[],"unstaged":[],"untracked":[],)"
                         R"("conflicted":[],"clean":true})");
  ASSERT_TRUE(old);
  auto read = activities::GitResult::deserialize(*old);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(std::get<GitRepoStatus>(read->state).untracked_omitted, 0u);
}

// Gives the repository status inside `o`, or an empty one after recording a failure. The reference
// points into `o`, so callers keep the outcome in a named variable for as long as they use the
// status.
const GitRepoStatus& repo_of(const GitStatusOutcome& o) {
  // Static, so that the reference returned on failure outlives the call.
  static const GitRepoStatus none;
  if (!o.result) {
    // `ASSERT_*` can't be used here because it returns without a value. The failure is recorded
    // and the caller goes on with the empty status.
    ADD_FAILURE() << o.result.error();
    return none;
  }
  const auto* r = std::get_if<GitRepoStatus>(&o.result->state);
  if (r == nullptr) ADD_FAILURE() << "not a repository status";
  return r != nullptr ? *r : none;
}

// Turns each change into one short string, such as `M a.txt` or `R b.txt <- a.txt`, so that a
// whole list can be compared and printed at once.
std::vector<std::string> paths(const std::vector<GitChange>& list) {
  std::vector<std::string> out;
  for (const auto& c : list)
    out.push_back(c.code + " " + c.path + (c.orig_path ? " <- " + *c.orig_path : ""));
  return out;
}

TEST_F(GitStatusTest, ReadsRealRepositoriesInEachState) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    // Called inside the loop, after `SCOPED_TRACE`, so a failure while a repository is being built
    // also names its case.
    std::function<fs::path()> make;
    // The defaults let a case stop at its last interesting value: an omitted list is expected
    // empty and an omitted count 0.
    std::optional<std::string> branch{}, upstream{};
    std::uint32_t ahead = 0, behind = 0;
    V staged{}, unstaged{}, untracked{}, conflicted{};
  };
  // All cases share one temporary folder, so each needs a name of its own.
  auto repo = [&](const char* name) { return committed_repo(tmp, name); };
  const Case cases[] = {
      {"clean", [&] { return repo("clean"); }, "main", std::nullopt},
      {"changes",
       [&] {
         auto r = repo("changes");
         // Overwrites a tracked file without `git add`, so the change is in the working tree only.
         put(r / "a.txt", "dos\n");
         return r;
       },
       "main",
       std::nullopt,
       0,
       0,
       {},
       {"M a.txt"}},
      {"staged",
       [&] {
         auto r = repo("staged");
         put(r / "b.txt", "b\n");
         sh(r, "git add b.txt");
         return r;
       },
       "main",
       std::nullopt,
       0,
       0,
       {"A b.txt"}},
      {"untracked inside untracked folders",
       [&] {
         auto r = repo("untracked");
         // Nothing under `n` is tracked. Git's default would report just `n/`; the test expects
         // every file by its path, which is what `--untracked-files=all` gives.
         put(r / "n/m/x.txt", "x");
         put(r / "n/y.txt", "y");
         return r;
       },
       "main",
       std::nullopt,
       0,
       0,
       {},
       {},
       {"? n/m/x.txt", "? n/y.txt"}},
      {"renamed",
       [&] {
         auto r = repo("renamed");
         sh(r, "git mv a.txt b.txt");
         return r;
       },
       "main",
       std::nullopt,
       0,
       0,
       {"R b.txt <- a.txt"}},
      {"conflicted",
       [&] {
         auto r = repo("conflicted");
         // Both branches change the only line of `a.txt`, so the merge has to stop with a
         // conflict. The `!` turns its failing exit status into success for the command as a
         // whole.
         sh(r,
            "git checkout -q -b other && printf 'otro\\n' > a.txt && git commit -qam o && "
            "git checkout -q main && printf 'mio\\n' > a.txt && git commit -qam m && "
            "! git merge -q other >/dev/null 2>&1");
         return r;
       },
       "main",
       std::nullopt,
       0,
       0,
       {},
       {},
       {},
       {"U a.txt"}},
      {"detached",
       [&] {
         auto r = repo("detached");
         // HEAD then points at a commit and not at a branch, so no branch name is expected.
         sh(r, "git checkout -q --detach");
         return r;
       },
       std::nullopt, std::nullopt},
      {"no commits yet",
       [&] {
         auto r = tmp.path() / "empty";
         fs::create_directories(r);
         // `-b main` fixes the branch name, which would otherwise depend on git's default.
         sh(r, "git init -q -b main .");
         return r;
       },
       "main", std::nullopt},
      {"ahead and behind its upstream",
       [&] {
         auto up = repo("upstream");
         auto r = tmp.path() / "clone";
         // Cloned before the upstream gets its next commit, so that commit is missing here and
         // counts as behind.
         sh(tmp.path(), "git clone -q upstream clone");
         sh(up, "printf 'u\\n' > u.txt && git add u.txt && git commit -qm u");
         // The fetch updates `origin/main` without merging, which gives behind 1. The two local
         // commits `c1` and `c2` give ahead 2.
         sh(r,
            "git fetch -q && printf 'c\\n' > c.txt && git add c.txt && git commit -qm c1 && "
            "printf 'd\\n' > c.txt && git commit -qam c2");
         return r;
       },
       "main", "origin/main", 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto folder = c.make();
    auto outcome = git_status(folder.string());
    const auto& s = repo_of(outcome);
    // Git reports its top folder with symbolic links resolved, so the expected path must be
    // resolved too in case the temporary folder lies behind one.
    EXPECT_EQ(s.root, fs::canonical(folder).string());
    EXPECT_EQ(s.branch, c.branch);
    EXPECT_EQ(s.upstream, c.upstream);
    EXPECT_EQ(s.ahead, c.ahead);
    EXPECT_EQ(s.behind, c.behind);
    EXPECT_EQ(paths(s.staged), c.staged);
    EXPECT_EQ(paths(s.unstaged), c.unstaged);
    EXPECT_EQ(paths(s.untracked), c.untracked);
    EXPECT_EQ(paths(s.conflicted), c.conflicted);
    EXPECT_EQ(s.clean, c.staged.empty() && c.unstaged.empty() && c.untracked.empty() &&
                           c.conflicted.empty());
    // Step 0 finds the top folder and step 1 is the status. The size is checked first because
    // `details[1]` is read next.
    ASSERT_EQ(outcome.details.size(), 2u);
    const auto& step = outcome.details[1];
    // Conflicts have no parameter of their own: the conflicted case expects all three counts to be
    // 0.
    EXPECT_EQ(step.params,
              (std::vector<activities::Param>{{"Preparados", std::to_string(c.staged.size())},
                                              {"Pendientes", std::to_string(c.unstaged.size())},
                                              {"Nuevos", std::to_string(c.untracked.size())}}));
  }
}

TEST_F(GitStatusTest, RecordsEachRunAsACommandStep) {
  auto repo = committed_repo(tmp);
  put(repo / "n.txt", "n");
  // A subfolder: git runs where it is asked, and the root is git's top folder.
  fs::create_directories(repo / "sub");
  // The empty `sub` adds no entry, since git tracks files and not folders, and `n.txt` is reported
  // relative to the top folder even though git runs one level below.
  auto outcome = git_status((repo / "sub").string());
  ASSERT_TRUE(outcome.result);
  ASSERT_EQ(outcome.details.size(), 2u);
  for (const auto& step : outcome.details) {
    EXPECT_EQ(step.kind, activities::StepKind::Command);
    EXPECT_EQ(step.title, "Comando de Git");
    EXPECT_EQ(step.program, "git");
    EXPECT_EQ(step.cwd, (repo / "sub").string());
    EXPECT_EQ(step.exit_code, 0);
    EXPECT_FALSE(step.error);
    EXPECT_TRUE(step.duration_ms);
  }
  // The steps name what really ran, the guards included.
  for (const auto& step : outcome.details) {
    // `--no-pager` and `-c` are options of git itself and have to come before the subcommand.
    EXPECT_TRUE(step.operation.starts_with("git --no-pager -c core.fsmonitor=false "))
        << step.operation;
  }
  EXPECT_TRUE(outcome.details[0].operation.ends_with(" rev-parse --show-toplevel"));
  EXPECT_TRUE(outcome.details[1].operation.ends_with(
      " status --ignore-submodules=dirty --porcelain=v1 -z --branch --untracked-files=all"));
  // NULs of git's output become line feeds in the step, nothing cut.
  EXPECT_EQ(outcome.details[1].output, "## main\n?? n.txt\n");
}

TEST_F(GitStatusTest, AFolderOutsideAnyRepository) {
  auto folder = tmp.path() / "plain";
  fs::create_directories(folder);
  // Stops git from searching above the temporary folder, where a repository on the test machine
  // could otherwise be found.
  test::ScopedEnv ceiling("GIT_CEILING_DIRECTORIES", tmp.path().string());
  auto outcome = git_status(folder.string());
  ASSERT_TRUE(outcome.result) << outcome.result.error();
  // For the status, a folder without a repository is a valid result and not an error. The branch
  // listing below treats the same folder as a failure.
  EXPECT_EQ(outcome.result->state,
            decltype(outcome.result->state){GitNotRepository{folder.string()}});
  // The status command is not run once the top folder can't be found, so there is a single step.
  ASSERT_EQ(outcome.details.size(), 1u);
  EXPECT_EQ(outcome.details[0].exit_code, 128);
  ASSERT_TRUE(outcome.details[0].error);
  EXPECT_NE(outcome.details[0].error->find("not a git repository"), std::string::npos);

  auto branches = list_local_branches(folder.string());
  ASSERT_FALSE(branches);
  EXPECT_TRUE(branches.error().starts_with("Git no pudo completar la operación. fatal: not a git"))
      << branches.error();
}

TEST_F(GitStatusTest, ABrokenIndexIsTheStatusError) {
  auto repo = committed_repo(tmp);
  // Keeps the `DIRC` signature of an index file but follows it with text that is no valid index.
  // Finding the top folder doesn't read the index, so the first step works and the second one
  // fails.
  put(repo / ".git/index", "DIRC this is no index at all");
  auto outcome = git_status(repo.string());
  ASSERT_FALSE(outcome.result);
  EXPECT_TRUE(outcome.result.error().starts_with("git status devolvió un error: "))
      << outcome.result.error();
  EXPECT_NE(outcome.result.error().find("index"), std::string::npos);
  EXPECT_EQ(outcome.details.size(), 2u);
}

TEST_F(GitStatusTest, ARepositoryOfAnotherUserGetsTheSafeDirectoryAdvice) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  // When root runs git through sudo, git also accepts repositories owned by the user in
  // `SUDO_UID`. Removing the variable keeps the result the same under sudo.
  test::ScopedEnv no_sudo("SUDO_UID", std::nullopt);
  auto repo = committed_repo(tmp);
  // Both the working folder and `.git` change hands, so neither still belongs to the user running
  // git.
  ASSERT_EQ(::chown(repo.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown((repo / ".git").c_str(), 65534, 65534), 0);
  auto outcome = git_status(repo.string());
  EXPECT_EQ(outcome.result,
            fail("Git no confía en esta carpeta porque pertenece a otro usuario. Si es tuya, "
                 "ejecuta en la terminal: git config --global --add safe.directory \"" +
                 repo.string() + "\""));
}

TEST_F(GitStatusTest, PathsThatAreNotUtf8AreShownWithReplacement) {
  auto repo = committed_repo(tmp);
  // The byte E9 followed by a dot is not valid UTF-8. It must come back as U+FFFD, the bytes EF BF
  // BD, with the rest of the name unchanged.
  put(repo / "caf\xE9.txt", "latin-1 name");
  auto outcome = git_status(repo.string());
  const auto& s = repo_of(outcome);
  ASSERT_EQ(s.untracked.size(), 1u);
  EXPECT_EQ(s.untracked[0].path, "caf\xEF\xBF\xBD.txt");
}

TEST_F(GitStatusTest, ARepositoryMonitorProgramIsNeverStarted) {
  auto repo = committed_repo(tmp);
  // The script leaves a file beside itself when it runs, which makes any start of it visible
  // afterwards.
  put(repo / "monitor.sh", "#!/bin/sh\ntouch \"$(dirname \"$0\")/monitor-ran\"\nexit 1\n");
  fs::permissions(repo / "monitor.sh", fs::perms::owner_all);
  // Set in the repository's own configuration. The `-c core.fsmonitor=false` given on the command
  // line takes precedence over it.
  sh(repo, "git config core.fsmonitor \"$PWD/monitor.sh\"");
  put(repo / "a.txt", "cambio\n");
  auto outcome = git_status(repo.string());
  // The status has to succeed first: a missing marker would prove nothing if git had failed early.
  ASSERT_TRUE(outcome.result) << outcome.result.error();
  EXPECT_FALSE(fs::exists(repo / "monitor-ran"));
  ASSERT_TRUE(list_local_branches(repo.string()));
  EXPECT_FALSE(fs::exists(repo / "monitor-ran"));
}

// Runs this test again in a child whose PATH holds no git: the PATH copy is taken once per
// process, so only a fresh process can see another one.
TEST_F(GitStatusTest, GitMissingFromPath) {
  // The variable tells the two runs apart. The parent finds it unset and starts the child; the
  // child finds it set and goes on to the real checks, so it doesn't start a child of its own.
  if (std::getenv("TEVASK_TEST_NO_GIT") == nullptr) {
    auto empty = tmp.path() / "bin";
    fs::create_directories(empty);
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    host::ChildSpec child;
    // The running test program itself, by its full path, so that starting it needs no search in
    // PATH.
    child.program = fs::read_symlink("/proc/self/exe").string();
    child.args = {fmt::format("--gtest_filter={}.{}", info->test_suite_name(), info->name())};
    child.env = {{"TEVASK_TEST_NO_GIT", "1"}, {"PATH", empty.string()}};
    auto out = host::run_child(child, {.timeout = std::chrono::seconds(60)});
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(host::exit_code(out->status), 0) << out->out << out->err;
    // A filter that matches no test also exits with 0, so the output must show that one test
    // really passed.
    EXPECT_NE(out->out.find("[  PASSED  ] 1 test"), std::string::npos) << out->out;
    return;
  }
  auto outcome = git_status(tmp.path().string());
  ASSERT_TRUE(outcome.result);
  EXPECT_EQ(outcome.result->state, decltype(outcome.result->state){GitNotInstalled{
                                       "Git no está instalado o no se encuentra en el PATH."}});
  // Git never started, so the step has an error but neither exit code nor output.
  ASSERT_EQ(outcome.details.size(), 1u);
  EXPECT_FALSE(outcome.details[0].exit_code);
  EXPECT_FALSE(outcome.details[0].output);
  ASSERT_TRUE(outcome.details[0].error);
  EXPECT_TRUE(outcome.details[0].error->starts_with("No se pudo ejecutar «git»: "));

  auto branches = list_local_branches(tmp.path().string());
  ASSERT_FALSE(branches);
  EXPECT_TRUE(branches.error().starts_with("No se pudo ejecutar Git: ")) << branches.error();
}

TEST_F(GitStatusTest, ListsAndSwitchesLocalBranches) {
  auto repo = committed_repo(tmp);
  sh(repo, "git branch zeta && git branch Alfa && git branch feature/x");
  auto names = list_local_branches(repo.string());
  ASSERT_TRUE(names) << names.error();
  // Byte order puts capitals first, so `Alfa` comes before `feature/x`.
  EXPECT_EQ(*names, (std::vector<std::string>{"Alfa", "feature/x", "main", "zeta"}));

  // Names match by case: `ZETA` is not `zeta`, and the current branch stays as it was.
  EXPECT_EQ(switch_local_branch(repo.string(), "ZETA"), fail("Esa rama local ya no existe."));
  EXPECT_EQ(sh(repo, "git branch --show-current"), "main\n");
  ASSERT_TRUE(switch_local_branch(repo.string(), "feature/x"));
  EXPECT_EQ(sh(repo, "git branch --show-current"), "feature/x\n");

  // Git refuses: local changes would be overwritten by the switch.
  sh(repo,
     "git checkout -q zeta && printf 'z\\n' > a.txt && git commit -qam z && "
     "git checkout -q main && printf 'local\\n' > a.txt");
  // `zeta` has its own committed version of `a.txt` and the working tree holds an uncommitted one.
  // Git's own message must follow the fixed prefix, and the branch must not change.
  auto refused = switch_local_branch(repo.string(), "zeta");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Git no pudo completar la operación. error: "))
      << refused.error();
  EXPECT_EQ(sh(repo, "git branch --show-current"), "main\n");
}

TEST_F(GitStatusTest, ARepositoryWithoutCommitsHasNoBranches) {
  auto repo = tmp.path() / "empty";
  fs::create_directories(repo);
  sh(repo, "git init -q -b main .");
  auto names = list_local_branches(repo.string());
  ASSERT_TRUE(names) << names.error();
  EXPECT_TRUE(names->empty());
  // HEAD already names `main`, but without a commit no such branch exists yet, so even switching
  // to it is refused.
  EXPECT_EQ(switch_local_branch(repo.string(), "main"), fail("Esa rama local ya no existe."));
}

TEST_F(GitStatusTest, TheDetailStepCountsWhatTheCapLeftOut) {
  auto repo = committed_repo(tmp);
  sh(repo, "i=0; while [ $i -lt 2300 ]; do : > n$i; i=$((i+1)); done");
  auto outcome = git_status(repo.string());
  const auto& s = repo_of(outcome);
  EXPECT_EQ(s.untracked.size(), 2000u);
  EXPECT_EQ(s.untracked_omitted, 300u);
  ASSERT_EQ(outcome.details.size(), 2u);
  // The parameter counts kept and omitted files together, 2000 + 300, and not just the length of
  // the list.
  EXPECT_EQ(outcome.details[1].params,
            (std::vector<activities::Param>{
                {"Preparados", "0"}, {"Pendientes", "0"}, {"Nuevos", "2300"}}));
}

}  // namespace
}  // namespace tevask::actions
