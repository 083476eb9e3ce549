// The line a block's git button types, checked against the block's status, for each shell's
// quoting; and the reading of the page's operation.
#include "engine/runs/git_ops.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/git_repo.hpp"
#include "support/temp_dir.hpp"

namespace tevask::engine {
namespace {

using activities::GitChange;
using activities::GitRepoStatus;
using Type = GitOp::Type;

GitChange change(std::string path, std::optional<std::string> orig = std::nullopt) {
  return {std::move(path), std::move(orig), "M", "Modificado"};
}

// The root has a space and the paths hold a space, a quote, a tab and an invisible character, so
// the lines built from it need quoting. No upstream is set, which is what lets the branch be
// published.
GitRepoStatus status() {
  GitRepoStatus s;
  s.root = "/r/my repo";
  s.branch = "main";
  s.staged = {change("new.txt", "old.txt"), change("s.txt")};
  s.unstaged = {change("a b.txt"), change("it's.txt"), change("tab\there.txt")};
  s.untracked = {change("n\xe2\x80\xaet.txt")};  // holds a right-to-left override
  return s;
}

GitOp op(Type type, std::vector<std::string> paths = {}, std::string message = {},
         std::string branch = {}) {
  return {type, std::move(paths), std::move(message), std::move(branch)};
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(GitOpLine, EachOperationAndItsChecks) {
  // Makes git take the paths literally, so a name holding * or [ is not read as a pattern, and
  // runs it in the block's repository wherever the shell stands.
  const std::string P = "git --literal-pathspecs -C '/r/my repo'";
  // 200 characters take 400 bytes in UTF-8, so the limit of 200 is shown to count characters.
  const std::string aa = repeat("á", 200);
  struct Case {
    const char* what;
    GitOp op;
    std::string shell;
    // Chooses how to unstage: git reset needs a HEAD commit to restore from, so a repository
    // without one takes the files out with rm --cached.
    bool has_commit;
    std::string expected;  // the line, or the error
    bool ok;
  };
  // Staging repeats a duplicate path, while unstaging drops it and adds a rename's old name:
  // new.txt, new.txt, s.txt becomes new.txt, old.txt, s.txt. A single quote is closed, escaped and
  // reopened in bash but doubled in PowerShell, where the typographic quote also ends a string.
  // Windows PowerShell further needs a backslash before inner double quotes for them to reach git.
  // A tab can be spelt as \x09 in bash and zsh, but an escape character or a direction override is
  // refused.
  const Case cases[] = {
      {"stage keeps order and duplicates", op(Type::Stage, {"a b.txt", "it's.txt", "a b.txt"}),
       "bash", true, P + " add -- 'a b.txt' 'it'\\''s.txt' 'a b.txt'", true},
      {"stage in pwsh doubles the quote", op(Type::Stage, {"it's.txt"}), "pwsh", true,
       "git --literal-pathspecs -C '/r/my repo' add -- 'it''s.txt'", true},
      {"stage nothing", op(Type::Stage), "bash", true, "No hay archivos.", false},
      {"stage a path spelt otherwise", op(Type::Stage, {"A B.txt"}), "bash", true,
       "«A B.txt» no figura entre los cambios.", false},
      {"stage a path with a direction override", op(Type::Stage, {"n\xe2\x80\xaet.txt"}), "bash",
       true, "El comando contiene caracteres no válidos.", false},
      {"stage a path with a tab, spelt by the shell", op(Type::Stage, {"tab\there.txt"}), "zsh",
       true, P + " add -- $'tab\\x09here.txt'", true},
      {"unstage a rename by both names, once", op(Type::Unstage, {"new.txt", "new.txt", "s.txt"}),
       "bash", true, P + " reset -q HEAD -- 'new.txt' 'old.txt' 's.txt'", true},
      {"unstage without a commit", op(Type::Unstage, {"s.txt"}), "bash", false,
       P + " rm --cached -q -- 's.txt'", true},
      {"unstage nothing", op(Type::Unstage), "bash", true, "No hay archivos.", false},
      {"commit trimmed", op(Type::Commit, {}, "  Arreglo  "), "bash", true,
       P + " commit -m 'Arreglo'", true},
      {"commit of 200 accented letters", op(Type::Commit, {}, " " + aa + " "), "bash", true,
       P + " commit -m '" + aa + "'", true},
      {"commit of 201", op(Type::Commit, {}, aa + "a"), "bash", true,
       "El mensaje debe ser una sola línea (máximo 200 caracteres).", false},
      {"commit with a line feed", op(Type::Commit, {}, "uno\ndos"), "bash", true,
       "El mensaje debe ser una sola línea (máximo 200 caracteres).", false},
      {"commit with a carriage return", op(Type::Commit, {}, "uno\rdos"), "bash", true,
       "El mensaje debe ser una sola línea (máximo 200 caracteres).", false},
      {"commit blank", op(Type::Commit, {}, " \t "), "bash", true,
       "Escribe un mensaje que describa los cambios.", false},
      {"commit with an escape character", op(Type::Commit, {}, "a\x1b[2Jb"), "bash", true,
       "El comando contiene caracteres no válidos.", false},
      {"commit with a tab", op(Type::Commit, {}, "a\tb"), "bash", true, P + " commit -m $'a\\x09b'",
       true},
      {"commit with shell syntax", op(Type::Commit, {}, "$(rm x) `y` \"z\" it's"), "bash", true,
       P + " commit -m '$(rm x) `y` \"z\" it'\\''s'", true},
      {"commit in Windows PowerShell", op(Type::Commit, {}, "say \"hi\" it's"), "powershell", true,
       P + " commit -m 'say \\\"hi\\\" it''s'", true},
      {"commit in pwsh", op(Type::Commit, {}, "say \"hi\" it's"), "pwsh", true,
       P + " commit -m 'say \"hi\" it''s'", true},
      {"commit with a look-alike quote in PowerShell", op(Type::Commit, {}, "a\xe2\x80\x99z"),
       "pwsh", true, P + " commit -m 'a\xe2\x80\x99\xe2\x80\x99z'", true},
      {"pull", op(Type::Pull), "bash", true, P + " pull", true},
      {"push", op(Type::Push), "bash", true, P + " push", true},
      {"publish the current branch", op(Type::Publish, {}, {}, "main"), "bash", true,
       P + " push -u origin 'refs/heads/main:refs/heads/main'", true},
      {"publish another branch", op(Type::Publish, {}, {}, "otra"), "bash", true,
       "La rama ha cambiado. Actualiza el estado de Git.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto line = git_op_line(status(), c.op, c.shell, c.has_commit);
    ASSERT_EQ(line.has_value(), c.ok) << (line ? *line : line.error());
    EXPECT_EQ(line ? *line : line.error(), c.expected);
  }

  auto nothing_staged = status();
  // Unstaged and untracked changes remain, so the refusal shows that a commit needs something
  // staged.
  nothing_staged.staged.clear();
  EXPECT_EQ(git_op_line(nothing_staged, op(Type::Commit, {}, "x"), "bash", true).error(),
            "No hay cambios preparados para guardar.");
  auto published = status();
  // The branch name still matches; the upstream alone causes the refusal.
  published.upstream = "origin/main";
  EXPECT_EQ(git_op_line(published, op(Type::Publish, {}, {}, "main"), "bash", true).error(),
            "La rama ha cambiado. Actualiza el estado de Git.");
}

TEST(GitOpLine, WindowsArgumentEscaping) {
  // Backslashes double when a double quote or the end of the argument follows them. a\" becomes
  // a\\\": one backslash doubled plus one for the quote. Two at the end become four, since a
  // closing quote would come next, and a\b stays as it is.
  const std::pair<std::string, std::string> cases[] = {
      {"say \"hi\"", "say \\\"hi\\\""},
      {"a\\\"", "a\\\\\\\""},
      {"end\\\\", "end\\\\\\\\"},
      {"a\\b", "a\\b"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(escape_windows_arg(in), out) << in;
}

TEST(GitOpLine, TheOperationAsThePageSendsIt) {
  auto read = [](const char* text) { return json::decode<GitOp>(Json::parse(text)); };
  // Unknown keys are ignored and repeated paths are kept for the line to use.
  auto stage = read(R"({"type":"stage","paths":["a","a"],"extra":1})");
  ASSERT_TRUE(stage) << stage.error();
  EXPECT_EQ(*stage, op(Type::Stage, {"a", "a"}));
  auto publish = read(R"({"type":"publish","branch":"main"})");
  ASSERT_TRUE(publish) << publish.error();
  EXPECT_EQ(*publish, op(Type::Publish, {}, {}, "main"));
  EXPECT_TRUE(read(R"({"type":"pull"})"));
  // In order: a commit without its message, an unknown type, no type, paths that are not a list,
  // and a value that is not an object.
  for (const char* bad : {R"({"type":"commit"})", R"({"type":"merge"})", R"({"paths":[]})",
                          R"({"type":"stage","paths":"a"})", R"("push")"})
    EXPECT_FALSE(read(bad)) << bad;
}

TEST(GitOpLine, WhetherTheRepositoryHasACommit) {
  // Has to come before the first git command, whose behaviour personal settings could change.
  test::isolate_git_config();
  test::TempDir tmp;
  auto empty = tmp.path() / "vacio";
  std::filesystem::create_directories(empty);
  test::sh(empty, "git init -q .");
  // Initialising creates the repository but no commit, so it is the case that unstaging handles
  // with rm --cached.
  EXPECT_FALSE(repository_has_commit(empty.string()));
  EXPECT_TRUE(repository_has_commit(test::committed_repo(tmp).string()));
}

}  // namespace
}  // namespace tevask::engine
