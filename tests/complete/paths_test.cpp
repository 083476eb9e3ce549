/*
 * Completes path tokens against a small folder tree that is built afresh for each PathCompletion
 * test. The fixture's complete() passes its context to complete_path and reduces the result to
 * score, inserted text, label and kind, so whole lists can be compared. The inserted text is
 * quoted for the shell and keeps the folder part that was typed, while the label shows the plain
 * last name. Tests change the outcome through HOME, the context or extra files. The last test
 * checks append_demoted on its own, without the tree.
 */
#include "complete/paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "support/bash_reads.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace tevask::complete {
namespace {

namespace fs = std::filesystem;

// Keeps just the compared fields of a ScoredItem. The defaulted operator== lets EXPECT_EQ compare
// complete vectors, and the PrintTo below makes a mismatch readable.
struct Got {
  std::int32_t score;
  std::string insert, label, kind;
  bool operator==(const Got&) const = default;
};

void PrintTo(const Got& g, std::ostream* os) {
  *os << g.score << " " << g.insert << " | " << g.label << " | " << g.kind;
}

std::vector<Got> got(const std::vector<ScoredItem>& items) {
  std::vector<Got> out;
  for (const auto& s : items) out.push_back({s.score, s.item.insert, s.item.label, s.item.kind});
  return out;
}

class PathCompletion : public testing::Test {
 protected:
  void SetUp() override {
    for (auto dir : {"src", "My Documents", "projects", ".git"})
      fs::create_directories(root() / dir);
    // The names cover a blank, a single quote, a dollar sign, mixed case and a leading dot.
    // "src/..x" shares its first characters with the parent folder "..", so both must be offered
    // for "src/..".
    for (auto file : {"a b.txt", "it's.txt", "cost$.txt", "Main.PY", "zeta.txt", ".gitignore",
                      "src/x.c", "src/..x"})
      std::ofstream(root() / file) << "x";
    // One link leads to a folder and is offered as a folder. The other has no target, so its kind
    // cannot come from what it points to.
    fs::create_directory_symlink(root() / "src", root() / "link-to-src");
    fs::create_symlink(root() / "missing", root() / "broken-link");
    // Relative tokens are resolved against this folder, not against the folder the test process
    // runs in.
    context.working_folder = root().string();
  }
  [[nodiscard]] const fs::path& root() const { return tmp.path(); }
  std::vector<Got> complete(std::string_view token, std::optional<char> opening = std::nullopt,
                            bool folders_only = false, std::vector<std::string_view> hints = {}) {
    return got(complete_path(context, token, opening, folders_only, hints));
  }

  test::TempDir tmp;
  CompletionContext context;
};

TEST_F(PathCompletion, ListsTheWorkingFolderSortedWithoutHiddenNames) {
  // With an empty token a file scores 1 and a folder 6, yet the order follows the names without
  // regard to case, so "Main.PY" stands between "link-to-src/" and "My Documents/". The quote of
  // 'My Documents/ is left open so that typing can go on inside the folder.
  EXPECT_EQ(complete(""), (std::vector<Got>{
                              {1, "'a b.txt'", "a b.txt", "file"},
                              {1, "broken-link", "broken-link", "file"},
                              {1, "'cost$.txt'", "cost$.txt", "file"},
                              {1, "'it'\\''s.txt'", "it's.txt", "file"},
                              {6, "link-to-src/", "link-to-src/", "folder"},
                              {1, "Main.PY", "Main.PY", "file"},
                              {6, "'My Documents/", "My Documents/", "folder"},
                              {6, "projects/", "projects/", "folder"},
                              {6, "src/", "src/", "folder"},
                              {1, "zeta.txt", "zeta.txt", "file"},
                          }));
  auto folders = complete("", std::nullopt, true);
  // Four remain: the link to a folder counts, while the broken link is dropped with the files.
  ASSERT_EQ(folders.size(), 4u);
  EXPECT_EQ(folders[0].label, "link-to-src/");
}

TEST_F(PathCompletion, SpecialWords) {
  test::ScopedEnv home("HOME", root().string());
  EXPECT_EQ(complete("~"), (std::vector<Got>{{300, "~/", "~/", "folder"}}));
  EXPECT_EQ(complete("src/.."),
            (std::vector<Got>{{350, "src/../", "../", "folder"}, {397, "src/..x", "..x", "file"}}));
  // The scores here fit 400 minus the name's length, plus 5 for a folder: ".git" gives 400 - 4 + 5
  // = 401 and ".gitignore" gives 400 - 10 = 390.
  EXPECT_EQ(complete(".g"), (std::vector<Got>{{401, ".git/", ".git/", "folder"},
                                              {390, ".gitignore", ".gitignore", "file"}}));
  // Hidden names are offered only when the token itself starts with a dot.
  EXPECT_TRUE(complete("g").empty());
  EXPECT_EQ(complete("~/pro"), (std::vector<Got>{{397, "~/projects/", "projects/", "folder"}}));
  // The home folder's "~/" stays outside the quotes, so the shell still expands it.
  EXPECT_EQ(complete("~/My"),
            (std::vector<Got>{{110, "~/Main.PY", "Main.PY", "file"},
                              {393, "~/'My Documents/", "My Documents/", "folder"}}));
  EXPECT_EQ(complete(root().string() + "/pro"),
            (std::vector<Got>{{397, root().string() + "/projects/", "projects/", "folder"}}));
}

TEST_F(PathCompletion, WithoutAHomeTheTildeListsNothing) {
  test::ScopedEnv home("HOME", std::nullopt);
  EXPECT_TRUE(complete("~/pro").empty());
  // A bare "~" still completes to "~/", because that needs no folder to be read.
  EXPECT_EQ(complete("~").size(), 1u);
}

TEST_F(PathCompletion, QuotesForTheShellAndTheOpenedQuote) {
  // "Main.PY" is found as well because M and y occur in it in that order, ignoring case, but it
  // scores far below a real prefix.
  EXPECT_EQ(complete("My"), (std::vector<Got>{{110, "Main.PY", "Main.PY", "file"},
                                              {393, "'My Documents/", "My Documents/", "folder"}}));
  EXPECT_EQ(complete("a"), (std::vector<Got>{{393, "'a b.txt'", "a b.txt", "file"}}));
  // A single quote cannot stand inside a single-quoted bash word, so the word is closed, an
  // escaped quote added and the word opened again.
  EXPECT_EQ(complete("it")[0].insert, "'it'\\''s.txt'");
  // The quote already typed decides the style. Inside double quotes the shell would expand "$", so
  // it needs a backslash.
  EXPECT_EQ(complete("co", '"')[0].insert, "\"cost\\$.txt\"");
  EXPECT_EQ(complete("pro", '"')[0].insert, "\"projects/");  // a folder's quote stays open
  // PowerShell has other rules: a single quote is doubled inside single quotes, and the backtick
  // escapes "$" inside double quotes.
  context.powershell = true;
  EXPECT_EQ(complete("it")[0].insert, "'it''s.txt'");
  EXPECT_EQ(complete("co", '"')[0].insert, "\"cost`$.txt\"");
}

TEST_F(PathCompletion, HintsLinksAndBackslashes) {
  auto hinted = complete("ma", std::nullopt, false, {".py"});
  ASSERT_EQ(hinted.size(), 1u);
  // A prefix that matches only when case is ignored starts from 350 instead of 400. Seven
  // characters are taken off and the matching extension hint adds 8, which gives 351; ".py" fits
  // ".PY" too.
  EXPECT_EQ(hinted[0].score, 350 - 7 + 8);
  auto links = complete("link");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0], (Got{132, "broken-link", "broken-link", "file"}));  // its target is gone
  EXPECT_EQ(links[1], (Got{394, "link-to-src/", "link-to-src/", "folder"}));
  std::ofstream(root() / "a\\b") << "x";
  // "\" is a character of the name, never a separator.
  auto back = complete("a\\");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].label, "a\\b");
  EXPECT_EQ(back[0].insert, "'a\\b'");
}

TEST_F(PathCompletion, UnreadableOrMissingFoldersGiveNothing) {
  EXPECT_TRUE(complete("nonexistent/").empty());
  EXPECT_TRUE(complete("zeta.txt/").empty());
  // The inner folder makes sure that an empty answer comes from the missing right and not from an
  // empty folder.
  fs::create_directories(root() / "closed" / "inner");
  ::chmod((root() / "closed").c_str(), 0);
  // Root reads any folder: the case only holds for a user without that right.
  if (::access((root() / "closed").c_str(), R_OK) != 0) {
    EXPECT_TRUE(complete("closed/").empty());
  }
  ::chmod((root() / "closed").c_str(), 0700);
}

TEST_F(PathCompletion, BashReadsEveryFileInsertAsThePath) {
  for (auto name : {"a b", "x'y", "$(id)", "`id`", "*", "!x", "#h", "~t", "a;b", "q\"r", "tab\tx"})
    std::ofstream(root() / "src" / name) << "x";
  for (const auto& item : complete_path(context, "src/", std::nullopt, false, {})) {
    // A folder's insert may end inside an open quote, so bash could not read it as a finished
    // word.
    if (item.item.kind != "file") continue;
    // Bash must read exactly one word, equal to the folder plus the plain label. A lost quote
    // would show up as several words, an expanded "*" or the output of id.
    EXPECT_EQ(test::bash_reads(item.item.insert),
              std::vector<std::string>{"src/" + item.item.label})
        << item.item.insert;
  }
}

TEST_F(PathCompletion, ANameLikeAnOptionIsInsertedAsAPath) {
  for (auto name : {"-rf", "--help"}) std::ofstream(root() / name) << "x";
  fs::create_directories(root() / "-d");
  std::ofstream(root() / "src" / "-n") << "x";
  struct Case {
    std::string_view token;
    std::string insert;
    std::string label;
  };
  // A command would take a word such as "-rf" for options, so "./" is put in front of the inserted
  // text while the label keeps the plain name.
  const Case cases[] = {
      {"-r", "./-rf", "-rf"},
      {"--he", "./--help", "--help"},
      {"-d", "./-d/", "-d/"},
      {"src/-", "src/-n", "-n"},  // already behind a folder
  };
  for (const auto& c : cases) {
    auto items = complete(c.token);
    ASSERT_FALSE(items.empty()) << c.token;
    EXPECT_EQ(items[0].insert, c.insert) << c.token;
    EXPECT_EQ(items[0].label, c.label) << c.token;
  }
}

TEST(AppendDemoted, PutsItemsAfterWithFiftyLess) {
  std::vector<ScoredItem> target{{10, CompletionItem::from_text("host", "host")}};
  // The demoted score is 30 - 50 = -20: it may fall below zero, and the item lands behind those
  // already in the target.
  append_demoted(target, {{30, CompletionItem::from_text("file", "file")}});
  ASSERT_EQ(target.size(), 2u);
  EXPECT_EQ(target[1].score, -20);
  EXPECT_EQ(target[1].item.insert, "file");
}

}  // namespace
}  // namespace tevask::complete
