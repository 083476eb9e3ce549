#include "tools/history.hpp"

#include <gtest/gtest.h>

#include "base/json_writer.hpp"
#include "support/fake_programs.hpp"
#include "support/git_repo.hpp"
#include "support/temp_dir.hpp"

namespace tevask::tools {
namespace {

using namespace std::chrono_literals;

TEST(CommitHistory, RowsOfARealRepository) {
  test::isolate_git_config();
  test::TempDir tmp;
  auto repo = test::committed_repo(tmp);
  // Both branches gain a commit of their own before the merge, which therefore has two parents.
  // With the starting commit, the two branch commits, the merge and the commit without a message,
  // the history has five rows, newest first.
  test::sh(repo,
           "git switch -q -c lado && echo b > b.txt && git add b.txt && git commit -q -m lado && "
           "git switch -q main && echo c > c.txt && git add c.txt && "
           "git commit -q -m principal && "
           "git merge -q --no-ff -m fusión lado && git commit -q --allow-empty "
           "--allow-empty-message -m ''");
  auto rows = commit_history(repo.string(), std::nullopt);
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 5u);
  EXPECT_EQ((*rows)[0].subject, "") << "an empty subject is still a row";
  EXPECT_EQ((*rows)[1].subject, "fusión");
  EXPECT_EQ((*rows)[1].parents.size(), 2u);
  EXPECT_EQ(rows->back().subject, "inicio");
  EXPECT_TRUE(rows->back().parents.empty()) << "the root commit";
  EXPECT_EQ((*rows)[0].date.size(), 10u);
  EXPECT_TRUE(json::to_text((*rows)[0]).starts_with(R"({"hash":")"));

  EXPECT_EQ(commit_history(repo.string(), 0)->size(), 1u);
  EXPECT_EQ(commit_history(repo.string(), 2)->size(), 2u);
}

TEST(CommitHistory, Limits) {
  struct Case {
    std::optional<std::uint64_t> asked;
    std::uint64_t used;
  };
  // A missing limit becomes 50, and a given one is held between 1 and 1000, so asking for 0 still
  // returns one row.
  const Case cases[] = {{std::nullopt, 50}, {0, 1}, {1, 1}, {1000, 1000}, {5000, 1000}, {77, 77}};
  for (const auto& c : cases) EXPECT_EQ(effective_limit(c.asked), c.used);
}

TEST(CommitHistory, LinesGitMightPrint) {
  using namespace std::string_literals;
  // Fields are separated by NULs and parents by spaces or tabs. The s suffix keeps the NULs, at
  // the first of which a plain C string would end. The literal is broken before 2024 because \0
  // followed by 20 would be read as the single octal escape \020. The row with two fields and the
  // blank line are dropped.
  auto rows = parse_git_log_rows(
      "a1\0p1 p2\tp3\0"
      "2024-01-02\0Ana\0uno\0dos\r\n"
      "corta\0sin campos\n"
      "\n"
      "b2\0\0"
      "2024-01-01\0Luis\0"s);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].parents, (std::vector<std::string>{"p1", "p2", "p3"}));
  EXPECT_EQ(rows[0].subject, std::string("uno\0dos", 7)) << "the subject keeps further NULs";
  EXPECT_TRUE(rows[1].parents.empty());
  EXPECT_EQ(rows[1].subject, "");
}

TEST(CommitHistory, GitsFailures) {
  test::isolate_git_config();
  test::TempDir tmp;
  std::filesystem::create_directories(tmp.path() / "vacio");
  test::sh(tmp.path() / "vacio", "git init -q -b main .");
  auto outside = commit_history(tmp.path().string(), std::nullopt);
  ASSERT_FALSE(outside);
  EXPECT_TRUE(outside.error().starts_with("fatal: not a git repository")) << outside.error();
  auto empty = commit_history((tmp.path() / "vacio").string(), std::nullopt);
  ASSERT_TRUE(empty) << "a repository without commits has an empty history: " << empty.error();
  EXPECT_TRUE(empty->empty());
  std::filesystem::create_directories(tmp.path() / "vacio" / "sub");
  auto below = commit_history((tmp.path() / "vacio" / "sub").string(), std::nullopt);
  ASSERT_TRUE(below) << below.error();
  EXPECT_TRUE(below->empty());
  // A missing folder and a missing program both stop git from starting, but they have to give
  // different messages.
  EXPECT_EQ(commit_history((tmp.path() / "falta").string(), std::nullopt),
            fail("No such file or directory (os error 2)"));
  EXPECT_EQ(commit_history(tmp.path().string(), std::nullopt, 12s, "no-such-git-tevask"),
            fail("program not found"));

  test::FakePrograms bin;
  // Bytes that are not UTF-8 become replacement characters, in git's output and in its errors.
  auto latin1 = bin.add("git", "printf 'a1\\000\\000002\\000Jos\\351\\000x\\n'");
  // The shell's printf takes at most three octal digits, so \000002 is a NUL followed by the date
  // text 002. The byte \351 is é in Latin-1 and is not valid UTF-8 here.
  auto rows = commit_history(tmp.path().string(), std::nullopt, 12s, latin1.string());
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].author, "Jos\xEF\xBF\xBD");
  // Calls with --get-regexp end with status 1, as git config does when nothing matches, so the
  // error under test comes from another call. The spaces around its message are trimmed.
  auto failing = bin.add("git",
                         "case \"$*\" in *--get-regexp*) exit 1;; esac\n"
                         "printf '  fatal: \\351  \\n' >&2; exit 128");
  EXPECT_EQ(commit_history(tmp.path().string(), std::nullopt, 12s, failing.string()),
            fail("fatal: \xEF\xBF\xBD"));

  // exec puts sleep in the shell's place, so there is one process to stop and no child left
  // holding the output open.
  auto hung = bin.add("git", "exec sleep 60");
  EXPECT_EQ(commit_history(tmp.path().string(), std::nullopt, 1s, hung.string()),
            fail("git no ha respondido en 1 segundos."));
}

TEST(CommitHistory, NamesAndSubjectsComeInUtf8WhateverTheConfigurationAsks) {
  test::isolate_git_config();
  test::TempDir tmp;
  auto repo = test::committed_repo(tmp);
  // This setting makes git log write Latin-1 unless the call asks for another encoding, so without
  // such a request the ñ would come back as a replacement character.
  test::sh(repo,
           "git config i18n.logOutputEncoding ISO-8859-1 && "
           "GIT_AUTHOR_NAME='José Ñandú' git commit -q --allow-empty -m 'Prueba ñ'");
  auto rows = commit_history(repo.string(), 1);
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].author, "José Ñandú");
  EXPECT_EQ((*rows)[0].subject, "Prueba ñ");
}

}  // namespace
}  // namespace tevask::tools
