/*
 * Tests build_project_context, which describes a folder in a few Spanish lines: project kind,
 * package manager, git branch, scripts, Makefile targets, marker files and counts of entries by
 * extension. Each test lays out a temporary folder and mostly compares the whole text, so wording,
 * order and line breaks are all fixed here. Lines with nothing to report are left out, and
 * makefile_targets is also tested directly.
 */
#include "project/context.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "support/git_repo.hpp"
#include "support/temp_dir.hpp"

namespace tevask::project {
namespace {

namespace fs = std::filesystem;
using test::put;

TEST(ProjectContext, EmptyTextForWhatIsNoFolder) {
  test::TempDir tmp;
  put(tmp.path() / "f.txt", "x");
  // A relative path, a plain file and a missing path all give an empty text, not an error.
  for (const auto& path :
       {std::string("relativa"), (tmp.path() / "f.txt").string(), (tmp.path() / "gone").string()})
    EXPECT_EQ(build_project_context(path), "") << path;
}

TEST(ProjectContext, EmptyFoldersAndHiddenEntries) {
  test::TempDir tmp;
  auto empty = tmp.path() / "vacia";
  fs::create_directories(empty);
  EXPECT_EQ(build_project_context(empty.string()),
            "Carpeta activa: carpeta sin tipo de proyecto reconocido.\nLa carpeta está vacía.");

  test::isolate_git_config();
  auto repo = tmp.path() / "repo";
  fs::create_directories(repo);
  test::sh(repo, "git init -q -b trabajo .");
  // Neither .oculto nor the .git folder is counted, so the folder is still described as empty
  // although its branch is reported.
  put(repo / ".oculto", "x");
  EXPECT_EQ(build_project_context(repo.string()),
            "Carpeta activa: carpeta sin tipo de proyecto reconocido; repositorio Git en la rama "
            "trabajo.\nLa carpeta está vacía.");

  auto one = tmp.path() / "una";
  fs::create_directories(one / "sub");
  EXPECT_EQ(build_project_context(one.string()),
            "Carpeta activa: carpeta sin tipo de proyecto reconocido.\n"
            "Contenido de la carpeta (sin nombres): 1 carpeta.");
}

TEST(ProjectContext, ANodeProjectOnABranchWithEveryLine) {
  test::isolate_git_config();
  test::TempDir tmp;
  auto repo = test::committed_repo(tmp);
  put(repo / "package.json", R"({"scripts":{"dev":"vite","build":"vite build"}})");
  put(repo / "pnpm-lock.yaml", "");
  put(repo / "Dockerfile", "FROM x\n");
  put(repo / "Makefile", "all: build\n\ttrue\nbuild:\n");
  // Extensions are grouped without regard to case, so Foto.JPG and b.jpg make "2 .jpg". What
  // follows the last dot counts: archivo.tar.gz is ".gz" and "termina." is a bare ".".
  put(repo / "Foto.JPG", "");
  put(repo / "b.jpg", "");
  put(repo / "archivo.tar.gz", "");
  put(repo / "termina.", "");
  put(repo / "LEEME", "");
  fs::create_directories(repo / "src");
  fs::create_directories(repo / "docs");
  // The link has no dot in its name, so it joins Dockerfile, Makefile and LEEME in "4 sin
  // extensión", while src and docs make the two folders.
  fs::create_directory_symlink(repo / "src", repo / "enlace");  // a link is no folder here
  EXPECT_EQ(build_project_context(repo.string()),
            "Carpeta activa: proyecto Node.js, Docker (gestor de paquetes: pnpm); repositorio Git "
            "en la rama main.\n"
            "Scripts de package.json: dev, build.\n"
            "Objetivos de Makefile: all, build.\n"
            "Archivos de proyecto presentes: package.json, pnpm-lock.yaml, Makefile, Dockerfile.\n"
            "Contenido de la carpeta (sin nombres): 4 sin extensión, 2 .jpg, 1 ., 1 .gz, 1 .json, "
            "1 .txt, 1 .yaml, 2 carpetas.");
}

TEST(ProjectContext, PackageJsonAboveOrBroken) {
  test::TempDir tmp;
  std::string scripts;
  // Builds 45 scripts, s1 to s45; the text must stop at s40.
  for (int i = 1; i <= 45; ++i) scripts += fmt::format("{}\"s{}\":\"x\"", i > 1 ? "," : "", i);
  put(tmp.path() / "package.json", "{\"scripts\":{" + scripts + "}}");
  put(tmp.path() / "yarn.lock", "");
  auto sub = tmp.path() / "sub";
  put(sub / "x.rs", "");
  std::string forty;
  for (int i = 1; i <= 40; ++i) forty += fmt::format("{}s{}", i > 1 ? ", " : "", i);
  // The kind looks at the folder itself; the manager and scripts come from the nearest file.
  EXPECT_EQ(build_project_context(sub.string()),
            "Carpeta activa: carpeta sin tipo de proyecto reconocido (gestor de paquetes: yarn).\n"
            "Scripts de package.json: " +
                forty +
                ".\n"
                "Contenido de la carpeta (sin nombres): 1 .rs.");

  // The trailing "x" makes this nearer file invalid JSON. It still marks the folder as Node.js,
  // and the search stops at it, so the yarn manager and the scripts of the folder above disappear
  // from the text.
  put(sub / "package.json", "{\"scripts\": {\"a\": \"b\"}} x");
  EXPECT_EQ(build_project_context(sub.string()),
            "Carpeta activa: proyecto Node.js.\n"
            "Archivos de proyecto presentes: package.json.\n"
            "Contenido de la carpeta (sin nombres): 1 .json, 1 .rs.");
}

TEST(ProjectContext, MakefileTargets) {
  // A repeated target is kept once, at its first place. Special targets, assignments, names with
  // spaces, variables or patterns, comments and indented lines are skipped, while the carriage
  // return after "run_2:" does no harm.
  std::string text = ".PHONY: all\nall: build\nbuild:\n\tcc -o x x.c\nCC := gcc\nall:\n";
  text += "con espacio: x\n$(OBJ): y\n%.o: %.c\n# nota: z\n  sangrado: w\nrun_2:\r\n";
  for (int i = 1; i <= 35; ++i) text += fmt::format("t{}:\n", i);
  std::vector<std::string> expected{"all", "build", "run_2"};
  // The list stops at 30 targets: three from the text above plus t1 to t27, so t28 to t35 are
  // dropped.
  for (int i = 1; i <= 27; ++i) expected.push_back(fmt::format("t{}", i));
  EXPECT_EQ(makefile_targets(text), expected);

  test::TempDir tmp;
  // The byte 0xff is not valid UTF-8, which drops the whole file: even the good target "a" is not
  // listed.
  put(tmp.path() / "Makefile", "a:\n\xff\n");
  put(tmp.path() / "makefile", "b:\n");  // only the exact name is read
  EXPECT_EQ(build_project_context(tmp.path().string()).find("Objetivos"), std::string::npos);
}

TEST(ProjectContext, ThirteenExtensionGroups) {
  test::TempDir tmp;
  // The first extension gets two files and the other twelve get one. Larger groups come first and
  // ties go by name; twelve groups are written out and the thirteenth becomes "y 1 tipos más".
  for (int i = 0; i < 13; ++i)
    for (int n = 0; n <= (i == 0 ? 1 : 0); ++n)
      put(tmp.path() / fmt::format("f{}{}.e{:02}", i, n, i), "");
  EXPECT_EQ(build_project_context(tmp.path().string()),
            "Carpeta activa: carpeta sin tipo de proyecto reconocido.\n"
            "Contenido de la carpeta (sin nombres): 2 .e00, 1 .e01, 1 .e02, 1 .e03, 1 .e04, "
            "1 .e05, 1 .e06, 1 .e07, 1 .e08, 1 .e09, 1 .e10, 1 .e11, y 1 tipos más.");
}

}  // namespace
}  // namespace tevask::project
