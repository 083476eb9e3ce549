// The report queries that need no fake program: the common checks, the file-system kinds, the
// git reports on fixture repositories and the PowerShell kinds without a PowerShell.
#include "reports/query.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/programs.hpp"
#include "reports/programs.hpp"
#include "support/git_repo.hpp"
#include "support/temp_dir.hpp"

namespace tevask::reports {
namespace {

namespace fs = std::filesystem;

// Each refused row breaks one of the common checks, except the row with folder "x" and kind
// "Desconocida", which breaks both the folder rule and the kind rule: its answer shows that the
// folder is judged first.
TEST(ReportQuery, CommonChecksComeFirst) {
  test::TempDir tmp;
  std::ofstream(tmp.path() / "archivo") << "x";
  const std::string folder = tmp.path().string();
  // A bad folder and a bad input share this one message, so a row proves which check refused it
  // only by keeping its other values valid.
  const std::string refused = "Revisa la carpeta y los parámetros.";
  struct Case {
    const char* what;
    std::string folder, kind, input;
    Result<Json> answer;
  };
  // The NUL row passes a length of 3 because a string built from the bare literal would end at the
  // NUL and arrive as a valid "a".
  const Case cases[] = {
      {"a relative folder, even for a kind that ignores it", "carpeta", "paths", "", fail(refused)},
      {"a file", (tmp.path() / "archivo").string(), "exists", "", fail(refused)},
      {"a folder that is not there", folder + "/falta", "exists", "", fail(refused)},
      {"an input of 8,193 bytes", folder, "exists", std::string(8193, 'a'), fail(refused)},
      {"a NUL in the input", folder, "exists", std::string("a\0b", 3), fail(refused)},
      {"the checks come before the kind", "x", "Desconocida", "", fail(refused)},
      {"a kind in other capitals", folder, "Ping", "", fail("Consulta desconocida.")},
      {"an unknown kind", folder, "tiempo", "", fail("Consulta desconocida.")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(run_report_query(c.folder, c.kind, c.input), c.answer) << c.what;
  // 8,192 bytes is the largest input accepted, one less than the refused row above. Comparing with
  // the answer for an empty input keeps the check independent of what the PATH holds on the
  // machine.
  EXPECT_EQ(run_report_query(folder, "paths", std::string(8192, 'a')),
            run_report_query(folder, "paths", ""))
      << "an input of 8,192 bytes passes, even where it is not used";
}

TEST(ReportQuery, ExistsPathsAndCache) {
  test::TempDir tmp;
  const std::string folder = tmp.path().string();
  std::ofstream(tmp.path() / "archivo") << "x";
  ::mkfifo((tmp.path() / "tubo").c_str(), 0600);
  struct Case {
    std::string input;
    bool exists;
  };
  // A relative input is looked up below the folder, an absolute one as it stands, and an empty one
  // is the folder itself. A FIFO counts as existing, and a path that goes through a regular file
  // is answered false, not with an error.
  const Case cases[] = {
      {"", true},           {"archivo", true},         {"tubo", true},
      {"falta", false},     {"archivo/dentro", false}, {folder + "/archivo", true},
      {"/no/existe", false}};
  for (const auto& c : cases)
    EXPECT_EQ(run_report_query(folder, "exists", c.input), Json(c.exists)) << c.input;

  // Joining the entries with ":" must give back the cached PATH exactly, so an entry that was
  // dropped, merged or moved would show.
  auto paths = run_report_query(folder, "paths", "");
  ASSERT_TRUE(paths);
  std::string joined;
  for (std::size_t i = 0; i < paths->size(); ++i)
    joined += (i > 0 ? ":" : "") + (*paths)[i].get<std::string>();
  EXPECT_EQ(joined, platform::path_cache()) << "the entries as they stand, in order";

  // Only the refusal goes through the query. The sizes below call cache_size directly, so they are
  // measured on a small tree made here and not on a real cache.
  EXPECT_EQ(run_report_query(folder, "cache", "yarn"), fail("Gestor desconocido."));
  fs::create_directories(tmp.path() / "cache" / "sub");
  std::ofstream(tmp.path() / "cache" / "a") << "12345";
  std::ofstream(tmp.path() / "cache" / "sub" / "b") << "123";
  // The link must add nothing: the expected size is 5 + 3 = 8 bytes from the two regular files,
  // and the link is not counted as omitted either.
  fs::create_symlink("/etc/passwd", tmp.path() / "cache" / "enlace");
  EXPECT_EQ(cache_size((tmp.path() / "cache").string()),
            (Json{{"path", (tmp.path() / "cache").string()}, {"size", 8}, {"omitted", 0}}));
  // A missing folder is not an error: it gives size 0 and counts as one omitted entry.
  EXPECT_EQ(cache_size(folder + "/falta"),
            (Json{{"path", folder + "/falta"}, {"size", 0}, {"omitted", 1}}));
  // A limit of minus one second has already passed when the walk begins, so the timeout is reached
  // without a slow tree.
  EXPECT_EQ(cache_size((tmp.path() / "cache").string(), std::chrono::seconds(-1))["omitted"], 1)
      << "past the time limit the walk stops, counting one omitted";
}

// The option matches the exact text "hide". With it only y is listed; "Hide" and an empty input
// leave both files in the list, the one under node_modules included.
TEST(ReportQuery, DiskHidesTechnicalFoldersOnlyForHide) {
  test::TempDir tmp;
  fs::create_directories(tmp.path() / "node_modules");
  std::ofstream(tmp.path() / "node_modules" / "x") << "123";
  std::ofstream(tmp.path() / "y") << "1";
  for (const auto& [input, hidden] :
       std::vector<std::pair<std::string, bool>>{{"hide", true}, {"Hide", false}, {"", false}}) {
    auto r = run_report_query(tmp.path().string(), "disk", input);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["hideTechnical"], hidden) << input;
    EXPECT_EQ((*r)["files"].size(), hidden ? 1u : 2u) << input;
    EXPECT_EQ(r->begin().key(), "distribution");
  }
}

TEST(ReportQuery, PowerShellKindsNeedAPowerShell) {
  test::TempDir tmp;
  for (const char* kind : {"ping", "dns", "interfaces", "connections", "services", "schedule",
                           "hardware", "usage", "temp", "archive"})
    EXPECT_EQ(run_report_query(tmp.path().string(), kind, "1"),
              fail("Esta consulta necesita PowerShell."))
        << kind;
}

// The steps share one repository and depend on their order: the answer for no operation has to be
// taken before the merge stops, and the rebase check needs that merge still unfinished.
TEST(ReportQuery, GitReports) {
  test::isolate_git_config();
  test::TempDir tmp;
  auto repo = test::committed_repo(tmp);
  const std::string r = repo.string();
  // "-f" and an empty name get the query's own refusal, while "a..b" gets git's message behind the
  // "git · " prefix.
  EXPECT_EQ(run_report_query(r, "branch", "-f"), fail("Git no admite ese nombre de rama."));
  EXPECT_EQ(run_report_query(r, "branch", ""), fail("Git no admite ese nombre de rama."));
  EXPECT_EQ(run_report_query(r, "branch", "feature/nueva"), Json(true));
  EXPECT_EQ(run_report_query(r, "branch", "a..b"),
            fail("git · fatal: 'a..b' is not a valid branch name"));

  // The branch gains one commit that adds b.txt and main stays where it was, so the merge report
  // has exactly that file to name.
  test::sh(repo,
           "git branch otra && git switch -q otra && echo b > b.txt && git add b.txt && "
           "git commit -qm b && git switch -q main");
  EXPECT_EQ(run_report_query(r, "merge", "Otra"), fail("Rama desconocida."));
  auto stat = run_report_query(r, "merge", "otra");
  ASSERT_TRUE(stat) << stat.error();
  EXPECT_NE(stat->get<std::string>().find("b.txt"), std::string::npos);

  EXPECT_EQ(run_report_query(r, "operation", ""), Json(nullptr));
  // This untracked file is committed later by the "git add ." that prepares the conflict.
  std::ofstream(repo / "suelto") << "x";
  EXPECT_EQ(run_report_query(r, "stashFiles", ""), Json("?? suelto\n"));

  // A conflict on a.txt, with a second conflicted file to resolve and one to delete.
  test::sh(repo,
           "printf 'x\\n' > c.txt && printf 'x\\n' > d.txt && git add . && git commit -qm base && "
           "git switch -q -c lado && printf 'lado\\n' > a.txt && printf 'lado\\n' > c.txt && "
           "printf 'lado\\n' > d.txt && git commit -qam lado && git switch -q main && "
           "printf 'main\\n' > a.txt && printf 'main\\n' > c.txt && printf 'main\\n' > d.txt && "
           "git commit -qam main && (git merge -q lado >/dev/null 2>&1 || true) && rm d.txt");
  // All three files changed differently on both branches, so the merge stops. Removing d.txt
  // touched only the working tree; the index still lists it as conflicted.
  EXPECT_EQ(run_report_query(r, "operation", ""), Json("merge"));
  auto conflict = run_report_query(r, "conflict", "a.txt");
  ASSERT_TRUE(conflict) << conflict.error();
  // The merge ran on main, so "ours" is main's text and "theirs" is lado's; "markers" describes
  // the file in the working tree.
  EXPECT_EQ(*conflict, (Json{{"ours", "main\n"}, {"theirs", "lado\n"}, {"markers", true}}));
  EXPECT_EQ((*run_report_query(r, "conflict", "d.txt"))["markers"], false) << "gone from the tree";
  // Adding the file replaces its conflict entries in the index with a single one, so a query from
  // an older list must get an error and not stale sides.
  test::sh(repo, "printf 'resuelto\\n' > c.txt && git add c.txt");
  EXPECT_EQ(run_report_query(r, "conflict", "c.txt"),
            fail("El conflicto ha cambiado. Actualiza la lista."));
  {
    // The block closes the stream, so all 5,000,000 bytes are on disk before the query reads the
    // file.
    std::ofstream big(repo / "a.txt");
    big << std::string(5'000'000, 'x');
  }
  // "markers" has three values: true, false, and null when the file is too large to be searched.
  EXPECT_EQ((*run_report_query(r, "conflict", "a.txt"))["markers"], nullptr) << "too large";
  // An empty directory is enough to look like a rebase. The merge is still open, so both states
  // are present and the order of the checks decides.
  fs::create_directories(repo / ".git" / "rebase-merge");
  EXPECT_EQ(run_report_query(r, "operation", ""), Json("rebase")) << "the rebase comes first";

  // Git also searches the parent folders, so this holds only while the temporary directory is not
  // inside a repository.
  auto outside = run_report_query(tmp.path().string(), "operation", "");
  ASSERT_FALSE(outside);
  EXPECT_TRUE(outside.error().starts_with("git · fatal: not a git repository")) << outside.error();
}

TEST(ReportQuery, OperationsStoppedHalfway) {
  test::isolate_git_config();
  struct Case {
    const char* name;
    const char* stop;  // run after two diverging branches "main" and "lado" exist
    const char* answer;
  };
  // In these commands lado~1 is the commit that rewrote a.txt and lado the one that added b.txt;
  // HEAD~1 is "main" and HEAD~2 is "base". Picking lado~1 or reverting HEAD~1 therefore collides
  // with the present "main2" text in a.txt.
  const Case cases[] = {
      {"a pick stopped on a conflict", "git cherry-pick lado~1", "cherry-pick"},
      {"a revert stopped on a conflict", "git revert --no-edit HEAD~1", "revert"},
      // The first pick's conflict resolved and committed: only the sequence is left.
      {"a sequence of picks between its steps",
       "git cherry-pick lado~1 lado || { printf 'r\n' > a.txt && git add a.txt && "
       "git -c core.editor=true commit -q --no-edit; }",
       "cherry-pick"},
      {"a bisect", "git bisect start HEAD HEAD~2", "bisect"},
  };
  // Each case gets a new repository, because a halted operation would change the answer for the
  // next one.
  for (const auto& c : cases) {
    test::TempDir tmp;
    auto repo = test::committed_repo(tmp);
    test::sh(repo,
             "printf 'base\n' > a.txt && git commit -qam base && git switch -q -c lado && "
             "printf 'lado1\n' > a.txt && git commit -qam lado1 && printf 'lado2\n' > b.txt && "
             "git add b.txt && git commit -qm lado2 && git switch -q main && "
             "printf 'main\n' > a.txt && git commit -qam main && "
             "printf 'main2\n' > a.txt && git commit -qam main2");
    // The parentheses make the redirection cover the whole command, and the final "true" ends the
    // step in success although a pick or revert that stops on a conflict exits with an error.
    test::sh(repo, std::string("(") + c.stop + ") >/dev/null 2>&1; true");
    EXPECT_EQ(run_report_query(repo.string(), "operation", ""), Json(c.answer)) << c.name;
  }
}

TEST(ReportQuery, ConflictMarkers) {
  struct Case {
    const char* text;
    bool markers;
  };
  // A marker is seven equal characters at the start of a line. "<<<<<<<" may be followed by a
  // label, but "=======" has to end its line, where a carriage return is accepted and a space is
  // not. The last line needs no line feed.
  const Case cases[] = {
      {"<<<<<<< HEAD\n", true}, {">>>>>>>", true},    {"=======\r\n", true}, {"======= \n", false},
      {"<<<<<< x\n", false},    {"a\n=======", true}, {"", false},           {" <<<<<<<\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_conflict_markers(c.text), c.markers) << c.text;
}

TEST(ReportQuery, ProgramsDockerRefsAndWinget) {
  test::TempDir tmp;
  const std::string folder = tmp.path().string();
  EXPECT_EQ(run_report_query(folder, "program", "java"), fail("Programa desconocido."));
  // nvm is a known name, so it is answered with null fields, whereas "java" above is refused.
  EXPECT_EQ(run_report_query(folder, "program", "nvm"),
            (Json{{"path", nullptr}, {"version", nullptr}}));
  auto git = run_report_query(folder, "program", "git");
  ASSERT_TRUE(git);
  EXPECT_EQ((*git)["path"], *platform::find_executable("git"));
  EXPECT_TRUE((*git)["version"].get<std::string>().starts_with("git version "));
  for (const char* bad : {"i.nginx:latest", "v.a b", "i.x;rm"})
    EXPECT_EQ(run_report_query(folder, "dockerRefs", bad), fail("Referencia no válida.")) << bad;
  // Where winget is installed the answer would depend on the machine, so only its absence is
  // checked.
  if (!platform::find_executable("winget")) {
    EXPECT_EQ(run_report_query(folder, "installed", ""),
              fail("No se encontró winget en el PATH. Instálalo para usar esta vista."));
  }
}

}  // namespace
}  // namespace tevask::reports
