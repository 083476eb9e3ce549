// The per-file diff against repositories made by the tests with the real git.
#include "actions/git_diff.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "base/json_writer.hpp"
#include "support/git_repo.hpp"
#include "support/temp_dir.hpp"

namespace tevask::actions {
namespace {

namespace fs = std::filesystem;
using test::put;
using test::sh;

std::string numbered_lines(std::size_t count, std::size_t from = 1) {
  std::string out;
  for (std::size_t i = from; i < from + count; ++i) out += fmt::format("línea {}\n", i);
  return out;
}

// Gives each test its own committed repository, which the tests expect to hold a.txt with "uno" on
// the branch main.
class GitDiffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the repository is made, so its first commit already runs under the isolated
    // configuration.
    test::isolate_git_config();
    repo = test::committed_repo(tmp);
  }
  // With both flags left false this asks for the working tree against the index, the unstaged
  // view.
  Result<FileDiff> diff(const std::string& path, bool staged = false, bool untracked = false) {
    return git_diff_file(repo.string(), path, staged, untracked);
  }
  void commit(const std::string& path, const std::string& bytes) {
    put(repo / path, bytes);
    // The "--" keeps a path that starts with "-" from being read as an option. The path goes
    // between single quotes as it is, so it must not hold one itself.
    sh(repo, "git add -- '" + path + "' && git commit -qm c");
  }
  test::TempDir tmp;
  fs::path repo;
};

TEST_F(GitDiffTest, SmallChangesAreGitsOwnText) {
  put(repo / "a.txt", "dos\n");
  auto unstaged = diff("a.txt");
  ASSERT_TRUE(unstaged) << unstaged.error();
  EXPECT_NE(unstaged->text.find("-uno\n+dos\n"), std::string::npos) << unstaged->text;
  EXPECT_FALSE(unstaged->binary);
  EXPECT_FALSE(unstaged->truncated);
  EXPECT_FALSE(unstaged->excerpts);
  // Nothing staged yet; then the staged view shows it and the unstaged one is empty.
  EXPECT_EQ(diff("a.txt", true), (FileDiff{"", false, false, std::nullopt}));
  // The index now holds the new text, so the change moves from the unstaged view to the staged
  // one.
  sh(repo, "git add a.txt");
  EXPECT_NE(diff("a.txt", true)->text.find("+dos"), std::string::npos);
  EXPECT_EQ(diff("a.txt"), (FileDiff{"", false, false, std::nullopt}));
}

TEST_F(GitDiffTest, CutsGitsTextAtTwelveHundredLines) {
  struct Case {
    const char* name;
    std::string old_bytes, new_bytes;
    bool truncated;
  };
  // The diff of an emptied file: a header of 5 lines, a hunk line, then one line per line.
  const Case cases[] = {
      {"short", numbered_lines(10), "", false},
      {"long", numbered_lines(3000), "", true},
      {"few huge lines", std::string(150'000, 'x') + "\n" + std::string(150'000, 'y') + "\n", "",
       true},
  };
  // Ten lines make a diff of 16, under the cut, and 3,000 make 3,006, over it. The two huge lines
  // stay far below the line bound and meet the byte bound instead.
  for (const auto& c : cases) {
    commit("cut.txt", c.old_bytes);
    put(repo / "cut.txt", c.new_bytes);
    auto got = diff("cut.txt");
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->truncated, c.truncated) << c.name;
    EXPECT_LE(got->text.size(), kDiffBytes) << c.name;
    auto lf = std::count(got->text.begin(), got->text.end(), '\n');
    EXPECT_LE(lf, 1200) << c.name;
    // A cut by lines must land exactly on the bound; the general check above would also accept a
    // text cut too early.
    if (std::string_view(c.name) == "long") {
      EXPECT_EQ(lf, 1200);
    }
    // Here the cut falls inside a line, and the text fills the byte bound completely.
    if (std::string_view(c.name) == "few huge lines") {
      EXPECT_EQ(got->text.size(), kDiffBytes);
    }
  }
}

TEST_F(GitDiffTest, BinaryContentIsMarkedNotShown) {
  // The explicit length keeps the NUL and the byte after it; a plain literal would end at "a".
  commit("b.bin", std::string("a\0b", 3));
  put(repo / "b.bin", std::string("a\0c", 3));
  EXPECT_EQ(diff("b.bin"), (FileDiff{"", true, false, std::nullopt}));
}

TEST_F(GitDiffTest, UntrackedFilesAreListedWhole) {
  put(repo / "n.txt", "uno\r\ndos\ntres");
  // The listing drops the CR of a CR LF line end and gives an unended last line its sign like the
  // others.
  EXPECT_EQ(diff("n.txt", false, true),
            (FileDiff{"+uno\n+dos\n+tres", false, false, std::nullopt}));
  put(repo / "empty.txt", "");
  EXPECT_EQ(diff("empty.txt", false, true), (FileDiff{"", false, false, std::nullopt}));

  // The cut falls just after the 1,200th line feed: nothing more means nothing cut.
  for (auto [count, truncated] : {std::pair{1200, false}, std::pair{1201, true}}) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "l\n";
    put(repo / "lines.txt", text);
    auto got = diff("lines.txt", false, true);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->truncated, truncated) << count;
    // Signs are counted because the last listed line has no line feed: 1,200 lines hold 1,199 of
    // them.
    EXPECT_EQ(std::count(got->text.begin(), got->text.end(), '+'), 1200) << count;
  }

  // 300,000 bytes: the first 1,200 lines, each with its sign.
  std::string big;
  while (big.size() < 300'000) big += "0123456789abcdefghijklmnopqrstuvwxyz\n";
  put(repo / "big.txt", big);
  // The 1,200 lines of 37 bytes shown here cover the first 44,400 bytes, so the NUL put at 250,000
  // further down lies outside them.
  auto listed = diff("big.txt", false, true);
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_TRUE(listed->truncated);
  EXPECT_FALSE(listed->binary);
  EXPECT_EQ(std::count(listed->text.begin(), listed->text.end(), '\n'), 1199);
  EXPECT_TRUE(listed->text.starts_with("+0123456789"));

  // A NUL far beyond what is shown still makes an untracked file binary.
  big[250'000] = '\0';
  put(repo / "big.txt", big);
  EXPECT_EQ(diff("big.txt", false, true), (FileDiff{"", true, false, std::nullopt}));
}

TEST_F(GitDiffTest, SymbolicLinksAreListedByTheirTarget) {
  // The target need not exist: what is listed is the text stored in the link, without following
  // it.
  fs::create_symlink("../../somewhere/else", repo / "link");
  EXPECT_EQ(diff("link", false, true),
            (FileDiff{"+../../somewhere/else", false, false, std::nullopt}));
  // A tracked link that changes target: git's own text.
  sh(repo, "git add link && git commit -qm l && ln -sfn other link");
  auto changed = diff("link");
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_NE(changed->text.find("+other"), std::string::npos) << changed->text;
}

TEST_F(GitDiffTest, OnlyRegularFilesAreRead) {
  fs::create_directories(repo / "dir");
  ASSERT_EQ(::mkfifo((repo / "pipe").c_str(), 0600), 0);
  // A FIFO would block a read for ever; a folder is no file.
  EXPECT_EQ(diff("pipe", false, true), fail("La ruta no es un archivo normal."));
  EXPECT_EQ(diff("dir", false, true), fail("La ruta no es un archivo normal."));
  // A tracked file replaced by a folder is, to git, a removed file: its text says so and no
  // read of the folder is tried.
  commit("was_file", "x\n");
  // The file has to go first, since a folder cannot be created under a name that a file still
  // holds.
  fs::remove(repo / "was_file");
  fs::create_directories(repo / "was_file");
  put(repo / "was_file/inner", "y");
  auto gone = diff("was_file");
  ASSERT_TRUE(gone) << gone.error();
  EXPECT_NE(gone->text.find("deleted file mode"), std::string::npos) << gone->text;
}

TEST_F(GitDiffTest, PathsThatLeaveTheRepositoryAreRefused) {
  auto outside = tmp.path() / "outside";
  // The file really exists, so a refusal comes from the path check and not from a failed read.
  put(outside / "secret.txt", "secreto");
  fs::create_symlink(outside, repo / "escape");
  // The length of 10 keeps the part after the NUL, which a C call would cut off, leaving "a.txt".
  // "escape/secret.txt" holds no ".." at all: it is found to leave the repository just by
  // resolving the link.
  const std::string paths[] = {
      (outside / "secret.txt").string(), "../outside/secret.txt", "sub/../../outside/secret.txt",
      std::string("a.txt\0../x", 10),    "escape/secret.txt",     "",
  };
  for (const auto& p : paths) {
    // Both flags are tried because the refusal must not depend on how the file is to be read.
    for (bool untracked : {true, false})
      EXPECT_EQ(diff(p, false, untracked), fail("La ruta no está dentro del repositorio.")) << p;
  }
  // A name that merely starts with two dots is an ordinary name.
  put(repo / "..hidden", "h\n");
  EXPECT_EQ(diff("..hidden", false, true), (FileDiff{"+h", false, false, std::nullopt}));
}

TEST_F(GitDiffTest, RepositoryConfigurationCannotStartPrograms) {
  // A run of this script shows in two ways: a marker file beside it and FROM-TOOL in its output.
  put(repo / "tool.sh", "#!/bin/sh\ntouch \"$(dirname \"$0\")/tool-ran\"\necho FROM-TOOL\n");
  fs::permissions(repo / "tool.sh", fs::perms::owner_all);
  // Three settings through which git can start a program: an external diff, a text conversion and
  // a file system monitor. The conversion applies just to paths given its driver, hence the
  // attribute for a.txt.
  sh(repo,
     "git config diff.external \"$PWD/tool.sh\" && "
     "git config diff.conv.textconv \"$PWD/tool.sh\" && "
     "git config core.fsmonitor \"$PWD/tool.sh\" && "
     "printf 'a.txt diff=conv\\n' > .git/info/attributes");
  put(repo / "a.txt", "dos\n");
  auto got = diff("a.txt");
  ASSERT_TRUE(got) << got.error();
  EXPECT_NE(got->text.find("+dos"), std::string::npos) << got->text;
  EXPECT_EQ(got->text.find("FROM-TOOL"), std::string::npos);
  // Catches a run whose output never reached the diff, as would be the case for the monitor.
  EXPECT_FALSE(fs::exists(repo / "tool-ran"));
}

// Adds nothing to the fixture; the separate name lets a test filter pick out the large-file tests.
class LargeDiffTest : public GitDiffTest {};

TEST_F(LargeDiffTest, FirstDifferenceOfLargeFiles) {
  std::string old_text = numbered_lines(200'000);  // about 2.5 MiB
  ASSERT_GT(old_text.size(), kLargeSide);
  commit("big.txt", old_text);
  std::string new_text = numbered_lines(4999) + "cambiada\n" + numbered_lines(200'000 - 5000, 5001);
  put(repo / "big.txt", new_text);
  auto got = diff("big.txt");
  ASSERT_TRUE(got) << got.error();
  EXPECT_TRUE(got->truncated);
  // For large sides the excerpts take the place of the diff text, which stays empty.
  EXPECT_EQ(got->text, "");
  ASSERT_TRUE(got->excerpts);
  EXPECT_EQ(got->excerpts->line, 5000u);
  // The old side's size comes first, then the new one's, both in bytes of the whole file.
  EXPECT_EQ(got->excerpts->sizes, (std::vector<std::uint64_t>{old_text.size(), new_text.size()}));
  ASSERT_TRUE(got->excerpts->before && got->excerpts->after);
  EXPECT_TRUE(got->excerpts->before->starts_with("línea 5000\nlínea 5001\n"));
  EXPECT_TRUE(got->excerpts->after->starts_with("cambiada\nlínea 5001\n"));
  EXPECT_EQ(std::count(got->excerpts->after->begin(), got->excerpts->after->end(), '\n'), 600);

  // The page receives it with "excerpts" as one object.
  auto text = json::to_text(*got);
  // In the raw string, \n is the two-character JSON escape and not a line feed.
  EXPECT_TRUE(text.starts_with(
      R"({"text":"","binary":false,"truncated":true,"excerpts":{"line":5000,"before":"línea 5000\n)"))
      << text.substr(0, 120);
  // An absent excerpt leaves its key out of the object; it is not written as null.
  EXPECT_EQ(json::to_text(FileDiff{"x", false, false, std::nullopt}),
            R"({"text":"x","binary":false,"truncated":false})");
}

TEST_F(LargeDiffTest, LineEndsOnlyDifferences) {
  std::string lf = numbered_lines(200'000);
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  commit("big.txt", lf);
  put(repo / "big.txt", crlf);
  // Without a text rule, CR LF against LF is a difference at line 1.
  auto raw = diff("big.txt");
  ASSERT_TRUE(raw) << raw.error();
  ASSERT_TRUE(raw->excerpts);
  EXPECT_EQ(raw->excerpts->line, 1u);
  // With text=auto the two are the same content: git's summary, empty for an unchanged mode.
  put(repo / ".git/info/attributes", "big.txt text=auto\n");
  EXPECT_EQ(diff("big.txt"), (FileDiff{"", false, false, std::nullopt}));
  // Clears the attribute, so that core.autocrlf alone has to bring about the same answer.
  put(repo / ".git/info/attributes", "");
  sh(repo, "git config core.autocrlf true");
  EXPECT_EQ(diff("big.txt"), (FileDiff{"", false, false, std::nullopt}));
}

TEST_F(LargeDiffTest, TwoMebibytesIsTheLastSizeGitDiffs) {
  for (auto [size, streamed] : {std::pair{kLargeSide, false}, std::pair{kLargeSide + 1, true}}) {
    std::string old_text(size - 2, 'a');
    old_text += "\n";
    commit("edge.txt", old_text + "x");
    put(repo / "edge.txt", old_text + "y");
    auto got = diff("edge.txt");
    ASSERT_TRUE(got) << got.error();
    // Excerpts come from the streamed comparison, so their presence tells which of the two ways
    // was taken.
    EXPECT_EQ(got->excerpts.has_value(), streamed) << size;
    if (streamed) {
      EXPECT_EQ(got->excerpts->line, 2u);
    } else {
      EXPECT_TRUE(got->text.starts_with("diff --git a/edge.txt b/edge.txt\n")) << size;
    }
  }
}

TEST_F(LargeDiffTest, UnsetDiffAttributeIsBinaryWithoutReading) {
  commit("big.dat", numbered_lines(200'000));
  put(repo / "big.dat", numbered_lines(200'001));
  // Both versions are plain text, so the binary mark can come just from the unset attribute.
  put(repo / ".git/info/attributes", "big.dat -diff\n");
  EXPECT_EQ(diff("big.dat"), (FileDiff{"", true, false, std::nullopt}));
}

TEST_F(LargeDiffTest, AddedAndRemovedLargeFilesAreListedFromTheirStart) {
  // Staged, added, 3 MiB, a NUL only after the bytes that are looked at: a listing.
  std::string added = numbered_lines(250'000);
  // The 1,200 listed lines take at most 14,400 bytes, so this NUL lies far beyond them. For an
  // untracked file it would mean binary; for this staged one it does not.
  added[300'000] = '\0';
  put(repo / "added.txt", added);
  sh(repo, "git add added.txt");
  auto got = diff("added.txt", true);
  ASSERT_TRUE(got) << got.error();
  EXPECT_FALSE(got->binary);
  EXPECT_TRUE(got->truncated);
  EXPECT_TRUE(got->text.starts_with("+línea 1\n+línea 2\n"));
  EXPECT_EQ(std::count(got->text.begin(), got->text.end(), '\n'), 1199);

  // Removed from the working tree: the old blob's lines with "-".
  sh(repo, "git commit -qm a && rm added.txt");
  // The file was committed and then deleted from the working tree alone, so the old side is the
  // blob in the index and the new side is missing.
  auto removed = diff("added.txt");
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_TRUE(removed->text.starts_with("-línea 1\n-línea 2\n"));
}

TEST_F(LargeDiffTest, DeltaBlobsShowOnlyBeginnings) {
  // The two versions differ by one final line, which gives the repack good reason to store one as
  // a delta.
  std::string v1 = numbered_lines(250'000);
  std::string v2 = v1 + "final\n";
  commit("big.txt", v1);
  commit("big.txt", v2);
  // The -f option computes the deltas afresh, and -a with -d leaves the blobs in one new pack
  // without loose copies beside it.
  sh(repo, "git repack -adfq --window=10 --depth=10");
  // Staged: HEAD holds v2, the index v1; one of the two is stored as a delta of the other.
  sh(repo, "git checkout HEAD~1 -- big.txt");
  // git prints a hash of zeros as the delta base of an object stored whole, so a character other
  // than "0" or a line feed means a delta.
  auto delta_of = [&](const std::string& rev) {
    auto out = sh(repo, "echo " + rev + " | git cat-file --batch-check='%(deltabase)'");
    return out.find_first_not_of("0\n") != std::string::npos;
  };
  // Which blob becomes the delta is git's choice, so the test asks and derives its expectations
  // from the answer.
  bool head_delta = delta_of("HEAD:big.txt"), index_delta = delta_of(":big.txt");
  if (!head_delta && !index_delta) GTEST_SKIP() << "git stored neither side as a delta";
  auto got = diff("big.txt", true);
  ASSERT_TRUE(got) << got.error();
  ASSERT_TRUE(got->excerpts);
  EXPECT_TRUE(got->truncated);
  // Without both contents there is no comparison, and so no line number.
  EXPECT_FALSE(got->excerpts->line);
  EXPECT_EQ(got->excerpts->before.has_value(), !head_delta);
  EXPECT_EQ(got->excerpts->after.has_value(), !index_delta);
  const auto& shown = head_delta ? got->excerpts->after : got->excerpts->before;
  ASSERT_TRUE(shown);
  // v1 and v2 share their first 600 lines, so this holds whichever side is shown.
  EXPECT_EQ(*shown, numbered_lines(600));
  // Sizes are given for both sides, also for the one whose content is not shown.
  EXPECT_EQ(got->excerpts->sizes, (std::vector<std::uint64_t>{v2.size(), v1.size()}));
}

TEST_F(GitDiffTest, ASubmoduleIsGitsShortText) {
  test::committed_repo(tmp, "inner");
  // git by default refuses to clone a submodule from a local path; the setting allows it for this
  // one command.
  sh(repo, "git -c protocol.file.allow=always submodule add -q ../inner sub && git commit -qm s");
  // The commit inside the submodule moves it away from the one recorded in the outer repository,
  // which is the change to show.
  sh(repo / "sub", "printf 'nuevo\\n' > b.txt && git add b.txt && git commit -qm b");
  auto got = diff("sub");
  ASSERT_TRUE(got) << got.error();
  EXPECT_NE(got->text.find("+Subproject commit "), std::string::npos) << got->text;
  EXPECT_FALSE(got->excerpts);
}

TEST_F(GitDiffTest, ConflictedPaths) {
  // Both branches change the same line, so the merge has to stop with a conflict; the "!" turns
  // its failing exit into success for the shell line.
  sh(repo,
     "git checkout -q -b other && printf 'otro\\n' > a.txt && git commit -qam o && "
     "git checkout -q main && printf 'mio\\n' > a.txt && git commit -qam m && "
     "! git merge -q other >/dev/null 2>&1");
  // Both views give git's own text for an unmerged path.
  auto unstaged = diff("a.txt");
  ASSERT_TRUE(unstaged) << unstaged.error();
  // The conflict markers are those that git wrote into the file in the working tree.
  EXPECT_NE(unstaged->text.find("<<<<<<<"), std::string::npos) << unstaged->text;
  auto staged = diff("a.txt", true);
  ASSERT_TRUE(staged) << staged.error();
  EXPECT_FALSE(staged->binary);
}

}  // namespace
}  // namespace tevask::actions
