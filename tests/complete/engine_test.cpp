/*
 * Exercises complete_text from a typed line to the ranked suggestions, on a fixture with a project
 * folder, a fake git and a known list of program names. Tests on the fixture adjust files, the
 * context or the shared program name cache, complete a line and compare the inserts, their order
 * and their details. Names loaded in the background need a second call after wait_for_background.
 * finish_items, which ranks, drops repeats and cuts, is also tested on its own with hand-made
 * scores.
 */
#include "complete/engine.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "complete/background.hpp"
#include "complete/cache.hpp"
#include "complete/tables.hpp"
#include "support/completion_programs.hpp"
#include "support/git_repo.hpp"
#include "support/scoped_env.hpp"

namespace tevask::complete {
namespace {

namespace fs = std::filesystem;
using test::put;

// Keeps the order of the result, so comparing whole vectors checks the ranking as well as the
// content.
std::vector<std::string> inserts(const CompletionResult& r) {
  std::vector<std::string> out;
  for (const auto& i : r.items) out.push_back(i.insert);
  return out;
}

// For tests where other suggestions may be present too and the position does not matter.
bool has(const CompletionResult& r, std::string_view insert) {
  return std::any_of(r.items.begin(), r.items.end(),
                     [&](const CompletionItem& i) { return i.insert == insert; });
}

// A session folder with a project in it, fake git and docker, and a known list of programs.
class Completion : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(session() / "projects");
    fs::create_directories(session() / "prose");
    put(session() / "package.json",
        R"({"scripts": {"build": "vite build", "test": "vitest"},
            "dependencies": {"react": "^18", "redux": "5", "vite": "5"}})");
    put(session() / "notes.txt", "x");
    // The patterns look at the end or a part of the argument line, so options that the engine puts
    // before the git subcommand do not matter. Arguments that match no pattern print nothing and
    // give an empty list.
    fake.add("git",
             "case \"$*\" in\n"
             "  *' branch --format=%(refname:short)') printf 'main\\nmaster\\n';;\n"
             "  *' branch -r --format=%(refname:short)') printf 'origin/main\\n';;\n"
             "  *' remote') echo origin;;\n"
             "  *' tag --sort=-creatordate') echo mark-1;;\n"
             "  *' stash list --format=%gd%x09%gs') printf 'stash@{0}\\tWIP\\n';;\n"
             "  *ls-files*) echo src.c;;\n"
             "  *--cached*) echo staged.c;;\n"
             "esac");
    context.session_folder = session().string();
    context.working_folder = session().string();
    // The program name cache is shared by the whole process. A load still running from an earlier
    // test could overwrite the names set below, so it is waited out first.
    wait_for_background();
    auto& names = program_names_cache();
    std::lock_guard lock(names.mutex);
    names.names = {"grep", "gzip", "less"};
    // A current fill time makes the list fresh, which keeps a completion from starting a load of
    // the real PATH.
    names.filled_at = std::chrono::steady_clock::now();
  }

  // The session is a subfolder of the root, so tests can put folders beside it that lie outside
  // the session.
  [[nodiscard]] fs::path session() const { return fake.root() / "session"; }
  // Reads the context at each call, so a test can switch shell or platform between two
  // completions.
  CompletionResult complete(std::string_view text) { return complete_text(context, text); }

  test::CompletionPrograms fake;
  CompletionContext context;
};

TEST_F(Completion, StartAndTokenCountUtf16) {
  auto r = complete("echo \xF0\x9F\x98\x80 gi");
  EXPECT_EQ(r.token, "gi");
  // Five units for "echo ", two for the emoji as a surrogate pair and one for the space make 8;
  // counting bytes would give 10.
  EXPECT_EQ(r.start, 8u);
  auto blank = complete("echo \xF0\x9F\x98\x80 ");
  EXPECT_EQ(blank.token, "");
  EXPECT_EQ(blank.start, 8u);
  auto quoted = complete("cat 'no");
  EXPECT_EQ(quoted.token, "'no");  // the opening quote is part of the token
  EXPECT_EQ(quoted.start, 4u);
}

TEST_F(Completion, CommandPosition) {
  auto empty = complete("");
  EXPECT_EQ(inserts(empty),
            std::vector<std::string>(BUILTIN_PROGRAMS.begin(), BUILTIN_PROGRAMS.end()));
  EXPECT_EQ(empty.items[0].kind, "program");
  EXPECT_FALSE(empty.pending);
  // Prefix words and assignments before the program are passed over.
  for (auto line : {"sudo gi", "FOO=1 gi", "env command gi", "a && gi", "x; time gi"})
    EXPECT_EQ(complete(line).items.at(0).insert, "git") << line;
  // Both prefix words are passed over, leaving an empty word in command position.
  EXPECT_EQ(inserts(complete("sudo env ")).size(), 15u);
  context.powershell = true;
  EXPECT_NE(complete("FOO=1 gi").items.size(), 15u);  // FOO=1 is the command in PowerShell
}

TEST_F(Completion, AfterAPipe) {
  auto helpers = complete("ls | ");
  ASSERT_EQ(helpers.items.size(), PIPE_HELPERS.size());
  EXPECT_EQ(helpers.items[0].insert, "grep");
  EXPECT_EQ(helpers.items[0].kind, "command");
  EXPECT_EQ(helpers.items[0].detail, "Buscar un texto");
  // grep is both a pipe helper and one of the fixture's program names, yet it must appear once.
  EXPECT_EQ(inserts(complete("ls | gr")), (std::vector<std::string>{"grep"}));
  context.powershell = true;
  EXPECT_EQ(complete("ls | ").items[0].insert, "Where-Object");
}

TEST_F(Completion, DidYouMeanOnlyForThreeCharactersOrMore) {
  // No name contains all the letters of "gitt", so the correction steps in: dropping one t gives
  // "git".
  auto typo = complete("gitt");
  ASSERT_EQ(typo.items.size(), 1u);
  EXPECT_EQ(typo.items[0].insert, "git");
  EXPECT_EQ(typo.items[0].detail, "¿Querías decir esto?");
  // Two characters are below the minimum for a correction, and the next word is long enough but no
  // name is one edit away.
  EXPECT_TRUE(complete("xq").items.empty());
  EXPECT_TRUE(complete("qqqqq").items.empty());
}

TEST_F(Completion, StrongMatchesHideWeakOnesAndRepeatsGo) {
  {
    auto& names = program_names_cache();
    std::lock_guard lock(names.mutex);
    names.names = {"agrep", "git", "grep", "gzip"};
  }
  // "git" is built in and on PATH: one item; equal scores keep the sources' order.
  EXPECT_EQ(inserts(complete("g")), (std::vector<std::string>{"git", "grep", "gzip"}));
  EXPECT_EQ(inserts(complete("gr")), (std::vector<std::string>{"grep"}));  // agrep is weak
  // Neither name starts with "ge", so there is no strong match to hide the weak ones; grep leads
  // because its g opens the word.
  EXPECT_EQ(inserts(complete("ge")), (std::vector<std::string>{"grep", "agrep"}));
  {
    auto& names = program_names_cache();
    std::lock_guard lock(names.mutex);
    // The semicolon would end the command in a shell, so the insert must be quoted while the label
    // shows the plain name.
    names.names = {"odd;name"};
  }
  auto odd = complete("odd");
  ASSERT_EQ(odd.items.size(), 1u);
  EXPECT_EQ(odd.items[0].insert, "'odd;name'");  // a file's name is one word
  EXPECT_EQ(odd.items[0].label, "odd;name");
}

TEST_F(Completion, AFolderOfAHundredThousandEntries) {
  auto big = session() / "big";
  std::filesystem::create_directories(big);
  // seq -w pads to five digits, giving f00000 to f99999; the prefix f0999 therefore fits exactly
  // f09990 to f09999.
  test::sh(big, "seq -w 0 99999 | sed 's/^/f/' | xargs touch");
  auto r = complete("cat big/f0999");
  ASSERT_EQ(r.items.size(), 10u);  // the ten prefix matches hide every weaker one
  EXPECT_EQ(r.items[0].insert, "big/f09990");
  EXPECT_EQ(complete("ls big/").items.size(), kItemLimit);
}

TEST_F(Completion, Variables) {
  test::ScopedEnv variable("TEVASK_TEST_PATHLIKE", "1");
  auto posix = complete("echo $TEVASK_TEST_PA");
  ASSERT_FALSE(posix.items.empty());
  EXPECT_EQ(posix.items[0].insert, "$TEVASK_TEST_PATHLIKE");
  EXPECT_EQ(posix.items[0].label, "TEVASK_TEST_PATHLIKE");
  EXPECT_EQ(posix.items[0].kind, "variable");
  // The percent form ignores case, takes the variable's real spelling and adds the closing sign.
  EXPECT_EQ(complete("echo %tevask_test_pa").items.at(0).insert, "%TEVASK_TEST_PATHLIKE%");
  // Double quotes still let the shell expand a variable, so it is offered here, unlike inside the
  // open single quote further down.
  EXPECT_EQ(complete("echo \"$TEVASK_TEST_PA").items.at(0).insert, "$TEVASK_TEST_PATHLIKE");
  EXPECT_EQ(complete("echo '$TEVASK_TEST_PA'").items.at(0).insert, "$TEVASK_TEST_PATHLIKE");
  EXPECT_FALSE(has(complete("echo '$TEVASK_TEST_PA"), "$TEVASK_TEST_PATHLIKE"));
  // A hyphen cannot be part of a variable name, so the word no longer counts as the start of one.
  EXPECT_FALSE(has(complete("echo $TEVASK-x"), "$TEVASK_TEST_PATHLIKE"));
  context.windows = false;
  EXPECT_FALSE(has(complete("echo %tevask_test_pa"), "%TEVASK_TEST_PATHLIKE%"));
  context.powershell = true;
  // PowerShell reaches the environment through the $ENV: prefix, which is kept as typed; a bare
  // $NAME is a variable of the shell itself, so no environment name is offered for it.
  EXPECT_EQ(complete("echo $ENV:tevask_test_pa").items.at(0).insert, "$ENV:TEVASK_TEST_PATHLIKE");
  EXPECT_FALSE(has(complete("echo $TEVASK_TEST_PA"), "$TEVASK_TEST_PATHLIKE"));
}

TEST_F(Completion, OptionsFromTheTablesNotRepeated) {
  auto tar = complete("tar -");
  EXPECT_EQ(tar.items.size(), options_for("tar").size());
  EXPECT_EQ(tar.items[0].kind, "option");
  // Words are compared whole: -xf on the line removes just that entry, not the separate -x.
  auto again = complete("tar -xf -");
  EXPECT_FALSE(has(again, "-xf"));
  EXPECT_TRUE(has(again, "-x"));
  auto slash = complete("robocopy /m");
  // Shorter prefix matches score higher, so /mt leads and /move ends; /mir and /mov tie and keep
  // the order of their source.
  EXPECT_EQ(inserts(slash), (std::vector<std::string>{"/mt", "/mir", "/mov", "/move"}));
  context.windows = false;
  EXPECT_FALSE(has(complete("robocopy /m"), "/mir"));  // a path now
}

TEST_F(Completion, FolderCommandsOfferFoldersThenRecentOnes) {
  fs::create_directories(fake.root() / "elsewhere" / "protocol");
  context.recent_dirs = {(fake.root() / "elsewhere" / "protocol").string()};
  auto r = complete("cd pro");
  // prose/ comes first as the shorter match. The recent folder is found by its last part,
  // "protocol", but inserted with its full path because it lies outside the working folder.
  EXPECT_EQ(inserts(r),
            (std::vector<std::string>{"prose/", "projects/",
                                      (fake.root() / "elsewhere" / "protocol").string()}));
  EXPECT_EQ(r.items[2].detail, "Reciente · " + (fake.root() / "elsewhere").string());
  EXPECT_EQ(r.items[0].kind, "folder");
  // Once the typed word names a folder itself, recent folders are not mixed in.
  EXPECT_FALSE(has(complete("cd ./pro"), (fake.root() / "elsewhere" / "protocol").string()));
  auto root = complete("cd /");  // cd has no slash options: folders of the root
  EXPECT_TRUE(has(root, "/usr/"));
}

TEST_F(Completion, PackageManagers) {
  EXPECT_EQ(inserts(complete("npm ")).size(), subcommands_for("npm").size());
  EXPECT_EQ(inserts(complete("npm run ")), (std::vector<std::string>{"build", "test"}));
  EXPECT_EQ(complete("npm run ").items[0].kind, "script");
  EXPECT_TRUE(has(complete("npm run build "), "notes.txt"));  // the second argument: paths
  // The names come from the dependencies in package.json; vite does not match "re".
  EXPECT_EQ(inserts(complete("yarn remove re")), (std::vector<std::string>{"react", "redux"}));
  auto bun = complete("bun ");
  EXPECT_TRUE(has(bun, "install"));
  EXPECT_TRUE(has(bun, "build"));  // and the package.json scripts
}

TEST_F(Completion, ProgramRules) {
  auto modules = complete("python -m ");
  EXPECT_EQ(inserts(modules),
            (std::vector<std::string>{"venv", "pip", "http.server", "pytest", "json.tool"}));
  EXPECT_FALSE(has(complete("python -c "), "venv"));
  put(session() / "Makefile", "build:\n\tcc\nclean:\n");
  // With nothing typed the targets stand alone, without the files of the folder.
  EXPECT_EQ(inserts(complete("make ")), (std::vector<std::string>{"build", "clean"}));
  // No target contains n followed by o, so the paths take over.
  EXPECT_EQ(inserts(complete("make no")), (std::vector<std::string>{"notes.txt"}));
}

TEST_F(Completion, GitRules) {
  // The first argument after push is a remote; the next one, below, is a branch, with local
  // branches ahead of remote ones.
  EXPECT_EQ(inserts(complete("git push ")), (std::vector<std::string>{"origin"}));
  EXPECT_EQ(inserts(complete("git push origin ")),
            (std::vector<std::string>{"main", "master", "origin/main"}));
  EXPECT_EQ(inserts(complete("git restore --staged ")), (std::vector<std::string>{"staged.c"}));
  // After "--" the words are files: src.c comes from the ls-files answer and staged.c from the
  // --cached one.
  EXPECT_EQ(inserts(complete("git checkout -- s")),
            (std::vector<std::string>{"src.c", "staged.c"}));
  // main is the shortest match; master and the tag mark-1 are equally long, and the branch goes
  // first.
  auto checkout = complete("git checkout ma");
  ASSERT_GE(checkout.items.size(), 3u);
  EXPECT_EQ(inserts(checkout)[0], "main");
  EXPECT_EQ(inserts(checkout)[1], "master");
  EXPECT_TRUE(has(checkout, "mark-1"));
  EXPECT_EQ(inserts(complete("git stash pop ")), (std::vector<std::string>{"'stash@{0}'"}));
  auto stash = inserts(complete("git stash "));
  ASSERT_GE(stash.size(), 5u);
  // Just the head of the list is fixed, so further suggestions may follow without breaking the
  // test.
  stash.resize(5);
  EXPECT_EQ(stash, (std::vector<std::string>{"list", "pop", "apply", "drop", "push"}));
  auto sta = inserts(complete("git sta"));
  ASSERT_GE(sta.size(), 2u);
  // stash goes before status because it is one letter shorter.
  sta.resize(2);
  EXPECT_EQ(sta, (std::vector<std::string>{"stash", "status"}));
}

TEST_F(Completion, DockerNamesArePendingUntilDockerAnswered) {
  fake.add("docker", "[ \"$1\" = compose ] && printf 'web\\ndb\\n'");
  auto first = complete("docker compose logs ");
  EXPECT_TRUE(first.items.empty());
  // pending tells the caller that the empty list is not final and that asking again is worthwhile.
  EXPECT_TRUE(first.pending);
  wait_for_background();
  auto later = complete("docker compose logs ");
  EXPECT_EQ(inserts(later), (std::vector<std::string>{"web", "db"}));
  EXPECT_EQ(later.items[0].kind, "service");
  // Written after the service checks, to give the path completion below something to match.
  put(session() / "compose.yml", "");
  auto up = complete("docker up co");  // no compose: paths with the docker hints
  ASSERT_EQ(up.items.size(), 1u);
  EXPECT_EQ(up.items[0].insert, "compose.yml");
}

TEST_F(Completion, HostsForSshAndScp) {
  auto home = fake.root() / "home";
  put(home / ".ssh" / "config", "Host web1 notes\n");
  test::ScopedEnv at_home("HOME", home.string());
  // One Host line may name several hosts, and they keep the order of the configuration.
  EXPECT_EQ(inserts(complete("ssh ")), (std::vector<std::string>{"web1", "notes"}));
  auto scp = complete("scp no");
  // "notes" is a host and notes.txt a file: scp takes both kinds in the same argument, and the
  // shorter name ranks first.
  EXPECT_EQ(inserts(scp), (std::vector<std::string>{"notes", "notes.txt"}));
  EXPECT_TRUE(has(complete("ssh web1 no"), "notes.txt"));
}

TEST_F(Completion, ListsAreCut) {
  for (int i = 0; i < 60; ++i) put(session() / ("file" + std::to_string(i)), "");
  EXPECT_EQ(complete("cat fi").items.size(), kItemLimit);
  std::vector<ScoredItem> many;
  // All hundred items share score 1 and have distinct inserts, so neither ranking nor the removal
  // of repeats shortens the list; just the cut does.
  for (int i = 0; i < 100; ++i)
    many.push_back({1, CompletionItem::from_text("-o" + std::to_string(i), "option")});
  EXPECT_EQ(finish_items(std::move(many), kOptionLimit).size(), kOptionLimit);
}

TEST(FinishItems, RankStablyThenDropRepeatsThenCut) {
  auto item = [](std::int32_t score, const char* insert, const char* label) {
    return ScoredItem{score, {insert, label, "file", std::nullopt}};
  };
  // The best score is 350, so the items at 10 and 299 are hidden while those at 300 stay. That
  // leaves c, b and the second b, which goes as a repeat.
  auto out = finish_items({item(10, "a", "first a"), item(300, "b", "b"), item(350, "c", "c"),
                           item(300, "b", "second b"), item(299, "d", "d")},
                          40);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].insert, "c");
  EXPECT_EQ(out[1].label, "b");  // the first of two equal inserts stays
  // Without a strong score everything stays: z leads with 7, x and y tie at 5 in input order, and
  // the limit of 2 cuts y.
  auto weak = finish_items({item(5, "x", "x"), item(5, "y", "y"), item(7, "z", "z")}, 2);
  ASSERT_EQ(weak.size(), 2u);
  EXPECT_EQ(weak[0].insert, "z");
  EXPECT_EQ(weak[1].insert, "x");
}

TEST_F(Completion, BadInputGivesFewerItemsNeverAFault) {
  // The lines hold unclosed quotes, runs of separators, a very long gap, invalid UTF-8 with an
  // encoded surrogate, and a NUL. The last string needs its explicit length of 6, because a plain
  // literal would end at the NUL.
  const std::string texts[] = {std::string(4000, 'a'),
                               std::string(4000, '\''),
                               std::string(4000, '"'),
                               std::string(4000, ';'),
                               std::string(4000, '|'),
                               "git " + std::string(3990, ' ') + "x",
                               [] {
                                 std::string s;
                                 for (int i = 0; i < 1000; ++i) s += "git sta ";
                                 return s;
                               }(),
                               "\xff\xfe\xed\xa0\x80 \xc0",
                               "cd \xed\xa0\x80",
                               std::string("ls \0 x", 6)};
  for (const auto& text : texts) {
    auto r = complete(text);
    EXPECT_LE(r.items.size(), kOptionLimit);
    // The token is a piece of the line and so cannot be longer than it.
    EXPECT_LE(r.token.size(), text.size());
  }
  // A working folder that does not exist must give an empty list, not an exception from the
  // directory reading.
  context.working_folder = (fake.root() / "gone").string();
  EXPECT_TRUE(complete("cat x").items.empty());
}

}  // namespace
}  // namespace tevask::complete
