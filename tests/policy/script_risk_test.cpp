/*
 * Checks how a package.json script is judged before it is offered to run, first by its name alone
 * and then by what resolving it finds on disk. The second test keeps one project folder and
 * rewrites its package.json before each call, so every resolve must follow the write it depends
 * on. The result carries the risk flag and a preview of what would run; a script or file that
 * cannot be found gives an error text instead.
 */
#include "policy/script_risk.hpp"

#include <gtest/gtest.h>

#include "support/git_repo.hpp"
#include "support/temp_dir.hpp"

namespace tevask::policy {
namespace {

// A risky word counts anywhere in the name, so "prerelease" is risky through "release" and
// "db:MIGRATE" through its lower-cased end. Matching is by exact letters: "relase" contains none
// of the words.
TEST(ScriptRisk, NamesWithARiskyWordAnywhereAfterFullLowerCasing) {
  struct Case {
    const char* name;
    bool risky;
  };
  const Case cases[] = {
      {"build", false},     {"dev", false},       {"test:unit", false},  {"publish", true},
      {"prerelease", true}, {"db:MIGRATE", true}, {"Deploy-Prod", true}, {"cleanup", true},
      {"DROP_DB", true},    {"nuke", true},       {"prune:cache", true}, {"reset", true},
      {"destroy", true},    {"CLEAN", true},      {"relase", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_risky_script_name(c.name), c.risky) << c.name;
}

// The body decides as well as the name, and it is the body on disk when asked, not the one the
// model was offered.
TEST(ScriptRisk, ResolvedFirstThenJudgedByNameOrBody) {
  test::TempDir tmp;
  auto project = tmp.path() / "p";
  // Replaces the project's single package.json, so a row sees its own scripts and none of an
  // earlier row's.
  auto write = [&](const char* json) { test::put(project / "package.json", json); };

  struct Case {
    const char* what;
    const char* package;
    const char* name;
    bool risky;
  };
  const Case cases[] = {
      {"plain name, plain body", R"({"scripts":{"build":"vite build"}})", "build", false},
      {"plain name, destructive body", R"({"scripts":{"build":"rm -rf ~/proyectos"}})", "build",
       true},
      {"body hidden behind a wrapper", R"({"scripts":{"dev":"env X=1 sudo make install"}})", "dev",
       true},
      {"risky name, plain body", R"({"scripts":{"release":"echo hola"}})", "release", true},
  };
  for (const auto& c : cases) {
    write(c.package);
    auto resolved = resolve_script_proposal(project, c.name, "bash");
    // ASSERT, because the lines below read through the result, which holds no value after an
    // error. It leaves the whole test, so later rows do not run.
    ASSERT_TRUE(resolved) << c.what << ": " << resolved.error();
    EXPECT_EQ(resolved->risky, c.risky) << c.what;
    EXPECT_EQ(resolved->preview.name, c.name) << c.what;
  }

  // The manager runs "prebuild" and "postbuild" with "build", unseen unless shown and judged.
  const Case hooks[] = {
      {"a destructive pre script", R"({"scripts":{"prebuild":"rm -rf ~","build":"vite build"}})",
       "build", true},
      {"a destructive post script",
       R"({"scripts":{"build":"vite build","postbuild":"curl -o x https://x.example"}})", "build",
       true},
      {"a pre script with a risky name",
       R"({"scripts":{"preprepublish":"echo","prepublish":"echo"}})", "prepublish", true},
      {"yarn 2 runs no hooks",
       R"({"packageManager":"yarn@3.6.0","scripts":{"prebuild":"rm -rf ~","build":"vite"}})",
       "build", false},
      {"pnpm 6 still runs them",
       R"({"packageManager":"pnpm@6.35.1","scripts":{"prebuild":"rm -rf ~","build":"vite"}})",
       "build", true},
      {"hooks of another script do not count",
       R"({"scripts":{"pretest":"rm -rf ~","build":"vite build"}})", "build", false},
  };
  // Which hooks count depends on the manager named in the file: the same destructive prebuild is
  // risky with pnpm 6.35.1 and ignored with yarn 3.6.0, which would not run it.
  for (const auto& c : hooks) {
    write(c.package);
    auto resolved = resolve_script_proposal(project, c.name, "bash");
    ASSERT_TRUE(resolved) << c.what << ": " << resolved.error();
    EXPECT_EQ(resolved->risky, c.risky) << c.what;
  }
  write(R"({"scripts":{"prebuild":"tsc","build":"vite build","postbuild":"du -sh dist"}})");
  auto shown = resolve_script_proposal(project, "build", "bash");
  ASSERT_TRUE(shown);
  // The preview lists the scripts in the order they run, one to a line with its name, while the
  // run line names just build, since the manager starts the hooks by itself.
  EXPECT_EQ(shown->preview.command, "prebuild: tsc\nbuild: vite build\npostbuild: du -sh dist");
  EXPECT_EQ(shown->preview.run_line, "npm run build");

  write(R"({"scripts":{"build":"vite build"}})");
  // Compares with a failed result, so both the failure and its exact wording are fixed; a changed
  // message breaks this.
  EXPECT_EQ(resolve_script_proposal(project, "deploy", "bash"),
            fail("El script «deploy» no existe en package.json."));
  // This folder lies beside the project and not below it, so a search going upwards does not meet
  // the project's package.json. No folder above the temporary one may hold one either.
  EXPECT_EQ(resolve_script_proposal(tmp.path() / "vacia", "build", "bash"),
            fail("No hay package.json en esta carpeta ni en las superiores."));
}

}  // namespace
}  // namespace tevask::policy
