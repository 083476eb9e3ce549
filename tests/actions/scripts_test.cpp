/*
 * Exercises the path from a folder to a runnable script line: finding the nearest package.json,
 * reading its scripts, choosing the package manager and quoting the script name for a shell. The
 * tests build their files under a temporary folder and then call the function concerned on it.
 * Listing returns a result together with a step that describes the work, so both are checked, on
 * success and on failure. The last test runs the produced line in real shells.
 */
#include "actions/scripts.hpp"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/programs.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace tevask::actions {
namespace {

namespace fs = std::filesystem;
using activities::ManagerInfo;
using activities::ScriptInfo;

// Parent folders are made first, as opening the file would not create them. Binary mode keeps the
// bytes as given, and the unnamed stream closes at the end of its statement, so the file is
// complete before a test reads it.
void put(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A tree of files under a temporary root: a path ending in "/" is a folder.
void make_tree(const fs::path& root, const std::map<std::string, std::string>& files) {
  for (const auto& [rel, text] : files) {
    if (rel.ends_with('/'))
      fs::create_directories(root / rel);
    else
      put(root / rel, text);
  }
}

// The parsed package.json is handed in directly, so no such file is written here; lock files are
// looked up on disk. A packageManager value counts only when the part before the at sign, trimmed,
// is a known tool: " yarn @4" gives yarn, while the reason quotes the raw text. "PNPM@8" does not
// match, so bun.lockb decides.
TEST(PackageManager, FieldThenNearestLockFileThenDefault) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::string package;  // the parsed package.json of the folder "p"
    ManagerInfo expected;
  };
  // Within one folder a fixed order decides between lock files, but distance comes first: the
  // package-lock.json in p beats the pnpm-lock.yaml above it, although pnpm wins when both are
  // side by side with other locks.
  const Case cases[] = {
      {"field with a version",
       {},
       R"({"packageManager":"pnpm@8.15.0"})",
       {"pnpm", "campo packageManager (pnpm@8.15.0)"}},
      {"field trimmed before the at sign",
       {},
       R"({"packageManager":" yarn @4"})",
       {"yarn", "campo packageManager ( yarn @4)"}},
      {"field in upper case falls to the lock files",
       {{"p/bun.lockb", ""}},
       R"({"packageManager":"PNPM@8"})",
       {"bun", "archivo bun.lockb"}},
      {"unknown tool in the field",
       {},
       R"({"packageManager":"deno@2"})",
       {"npm", "valor por defecto (sin archivo de bloqueo)"}},
      {"field that is not a string",
       {{"p/bun.lock", ""}},
       R"({"packageManager":7})",
       {"bun", "archivo bun.lock"}},
      {"yarn.lock before package-lock.json",
       {{"p/yarn.lock", ""}, {"p/package-lock.json", ""}},
       "{}",
       {"yarn", "archivo yarn.lock"}},
      {"pnpm first of all",
       {{"p/pnpm-lock.yaml", ""}, {"p/yarn.lock", ""}},
       "{}",
       {"pnpm", "archivo pnpm-lock.yaml"}},
      {"shrinkwrap", {{"p/npm-shrinkwrap.json", ""}}, "[]", {"npm", "archivo npm-shrinkwrap.json"}},
      {"lock file of a parent, named alone",
       {{"pnpm-lock.yaml", ""}, {"p/", ""}},
       "{}",
       {"pnpm", "archivo pnpm-lock.yaml"}},
      {"a nearer lock file wins",
       {{"pnpm-lock.yaml", ""}, {"p/package-lock.json", ""}},
       "{}",
       {"npm", "archivo package-lock.json"}},
      {"a folder is not a lock file",
       {{"p/yarn.lock/", ""}},
       "{}",
       {"npm", "valor por defecto (sin archivo de bloqueo)"}},
  };
  for (const auto& c : cases) {
    // A fresh folder for each row keeps one row's lock files from deciding the next.
    test::TempDir t;
    make_tree(t.path(), c.files);
    fs::create_directories(t.path() / "p");
    EXPECT_EQ(detect_package_manager(t.path() / "p", Json::parse(c.package)), c.expected) << c.what;
  }
}

TEST(PackageScripts, ListingGivesTheResultAndItsStep) {
  test::TempDir t;
  // The number under flags is no command, so the listing drops it and counts 2 scripts. The blank
  // lines after the object must not upset the parser.
  put(t.path() / "package.json",
      R"({"name":"demo","scripts":{"build":"vite build","flags":3,"dev":"vite"}})"
      "\n\n");
  put(t.path() / "package-lock.json", "{}");
  fs::create_directories(t.path() / "src" / "deep");

  auto listing = list_scripts_step(t.path() / "src" / "deep");
  ASSERT_TRUE(listing.result) << listing.result.error();
  const auto& r = *listing.result;
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.searched_from, (t.path() / "src" / "deep").string());
  EXPECT_EQ(r.package_json, (t.path() / "package.json").string());
  EXPECT_EQ(r.dir, t.path().string());
  EXPECT_EQ(r.project_name, "demo");
  EXPECT_EQ(r.manager, (ManagerInfo{"npm", "archivo package-lock.json"}));
  EXPECT_EQ(r.scripts, (std::vector<ScriptInfo>{{"build", "vite build"}, {"dev", "vite"}}));

  const auto& step = listing.step;
  EXPECT_EQ(step.kind, activities::StepKind::Native);
  EXPECT_EQ(step.title, "Lectura nativa de package.json");
  EXPECT_EQ(step.operation,
            "Buscar package.json en la carpeta y sus carpetas superiores; leer «scripts» y "
            "detectar el gestor");
  EXPECT_FALSE(step.program);
  EXPECT_EQ(step.cwd, (t.path() / "src" / "deep").string());
  EXPECT_EQ(step.params,
            (std::vector<activities::Param>{{"Archivo", (t.path() / "package.json").string()},
                                            {"Gestor", "npm — archivo package-lock.json"},
                                            {"Scripts", "2"}}));
  EXPECT_EQ(step.output, "build: vite build\ndev: vite");
  EXPECT_FALSE(step.error);
  // Nothing was launched, so there is no program and no exit code; the duration varies between
  // runs, so only its presence is checked.
  EXPECT_FALSE(step.exit_code);
  EXPECT_TRUE(step.duration_ms);
  EXPECT_EQ(read_package_json(t.path()), (std::vector<std::string>{"build", "dev"}));
}

TEST(PackageScripts, ReadingRulesOfPackageJson) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<ScriptInfo> scripts;  // when it reads
    std::optional<std::string> project;
    const char* error_start;  // empty: it reads
  };
  const char* kNotJson = "package.json no es JSON válido: ";
  // Of duplicate keys the last value wins: build is "a", then "b", so it lists as "b" yet stays
  // ahead of dev. A second scripts object replaces the first instead of merging with it, so x is
  // gone. The 100000 open brackets must come back as an error; a parser that recursed once for
  // each could exhaust the stack. The byte \xff cannot occur in UTF-8, so that text is reported as
  // unreadable, not as bad JSON.
  const Case cases[] = {
      {"a later key wins and keeps its first place",
       R"({"scripts":{"build":"a","dev":"d","build":"b"}})",
       {{"build", "b"}, {"dev", "d"}},
       std::nullopt,
       ""},
      {"a later scripts object wins",
       R"({"scripts":{"x":"1"},"name":"n","scripts":{"y":"2"}})",
       {{"y", "2"}},
       "n",
       ""},
      {"empty scripts", R"({"name":5,"scripts":{}})", {}, std::nullopt, ""},
      {"scripts not an object", R"({"scripts":["build"]})", {}, std::nullopt, ""},
      {"not an object at all", R"("x")", {}, std::nullopt, ""},
      {"white space around it", " \t\r\n{}\n\n", {}, std::nullopt, ""},
      {"text after the value", "{} x", {}, std::nullopt, kNotJson},
      {"a byte-order mark", "\xEF\xBB\xBF{}", {}, std::nullopt, kNotJson},
      {"not JSON", "scripts: build", {}, std::nullopt, kNotJson},
      {"too deep", std::string(100000, '['), {}, std::nullopt, kNotJson},
      {"not UTF-8", "{\"name\":\"\xff\"}", {}, std::nullopt, "No se pudo leer "},
  };
  for (const auto& c : cases) {
    test::TempDir t;
    put(t.path() / "package.json", c.text);
    auto listing = list_scripts_step(t.path());
    if (std::string_view(c.error_start).empty()) {
      ASSERT_TRUE(listing.result) << c.what << ": " << listing.result.error();
      EXPECT_EQ(listing.result->scripts, c.scripts) << c.what;
      EXPECT_EQ(listing.result->project_name, c.project) << c.what;
      continue;
    }
    ASSERT_FALSE(listing.result) << c.what;
    EXPECT_TRUE(listing.result.error().starts_with(c.error_start)) << listing.result.error();
    // The step carries the error, and nothing that would read as a finished listing.
    EXPECT_EQ(listing.step.error, listing.result.error()) << c.what;
    EXPECT_FALSE(listing.step.output) << c.what;
    EXPECT_FALSE(listing.step.duration_ms) << c.what;
    EXPECT_TRUE(listing.step.params.empty()) << c.what;
    // This function returns plain names, so the same failure shows here as an empty list.
    EXPECT_TRUE(read_package_json(t.path()).empty()) << c.what;
  }
  test::TempDir t;
  // The read error also names the file, whose path differs on each run and so cannot stand in the
  // table.
  put(t.path() / "package.json", "\xff");
  auto text = list_scripts_step(t.path()).result.error();
  EXPECT_TRUE(text.starts_with("No se pudo leer " + (t.path() / "package.json").string() + ": "))
      << text;
}

TEST(PackageScripts, TheNearestRegularPackageJsonIsTheOne) {
  test::TempDir t;
  put(t.path() / "package.json", R"({"scripts":{"deploy":"x"}})");
  put(t.path() / "app" / "package.json", R"({"scripts":{"build":"b"}})");
  fs::create_directories(t.path() / "other" / "package.json");  // a folder of that name
  put(t.path() / "broken" / "package.json", "{");

  EXPECT_EQ(read_package_json(t.path() / "other"), (std::vector<std::string>{"deploy"}));
  // A nearer package.json hides the parent's, also for a script only the parent has, and also
  // when it is broken.
  EXPECT_EQ(resolve_script(t.path() / "app", "deploy", "bash").error(),
            "El script «deploy» no existe en package.json.");
  EXPECT_TRUE(read_package_json(t.path() / "broken").empty());
  EXPECT_TRUE(resolve_script(t.path() / "broken", "deploy", "bash")
                  .error()
                  .starts_with("package.json no es JSON válido: "));
}

TEST(PackageScripts, OutsideAnyProject) {
  // The search climbs past the temporary folder, so a package.json in one of these places could be
  // found and the expectations below would not hold.
  if (fs::exists("/tmp/package.json") || fs::exists("/package.json"))
    GTEST_SKIP() << "a package.json above the temporary folder";
  test::TempDir t;
  auto listing = list_scripts_step(t.path());
  // Finding no project is a normal outcome for a listing: it succeeds with found false and the
  // optional fields empty. resolve_script treats the same state as an error, since it has nothing
  // to run.
  ASSERT_TRUE(listing.result);
  EXPECT_FALSE(listing.result->found);
  EXPECT_EQ(listing.result->searched_from, t.path().string());
  EXPECT_FALSE(listing.result->manager || listing.result->package_json || listing.result->dir);
  EXPECT_EQ(listing.step.output, "No se encontró package.json");
  EXPECT_TRUE(listing.step.params.empty());
  EXPECT_TRUE(listing.step.duration_ms);
  EXPECT_EQ(resolve_script(t.path(), "build", "bash").error(),
            "No hay package.json en esta carpeta ni en las superiores.");
}

TEST(PackageScripts, ResolveGivesThePreviewAndItsRunLine) {
  struct Case {
    const char* name;
    const char* shell;
    const char* run_line;  // empty: the name is not found
  };
  // Names of plain characters, the colon included, go bare; others are quoted for the given shell.
  // In pwsh a quote inside single quotes is doubled, so it's becomes 'it''s'. For bash a line
  // break takes the $'...' form, written as \x0a, which keeps the run line on one line.
  const Case cases[] = {
      {"build", "bash", "pnpm run build"},
      {"build:prod", "/bin/sh", "pnpm run build:prod"},
      {"Build", "bash", ""},  // names compare by their bytes
      {"count", "bash", ""},  // not a string in package.json
      {"x; rm -rf ~", "bash", "pnpm run 'x; rm -rf ~'"},
      {"$(id)", "/usr/bin/zsh", "pnpm run '$(id)'"},
      {"it's", "pwsh", "pnpm run 'it''s'"},
      {"a\nb", "bash", "pnpm run $'a\\x0ab'"},
  };
  test::TempDir t;
  Json package = {{"packageManager", "pnpm@9"}, {"scripts", Json::object()}};
  // Each name that should resolve gets its own command, "run build" for build, so a mix-up between
  // scripts would show. Build is left out while build is present, which puts the case of the
  // lookup to the test.
  for (const auto& c : cases)
    if (*c.run_line != '\0') package["scripts"][c.name] = std::string("run ") + c.name;
  package["scripts"]["count"] = 3;
  put(t.path() / "package.json", package.dump());
  for (const auto& c : cases) {
    auto preview = resolve_script(t.path(), c.name, c.shell);
    if (std::string_view(c.run_line).empty()) {
      EXPECT_EQ(preview.error(),
                std::string("El script «") + c.name + "» no existe en package.json.");
      continue;
    }
    ASSERT_TRUE(preview) << c.name << ": " << preview.error();
    EXPECT_EQ(preview->run_line, c.run_line);
    EXPECT_EQ(preview->name, c.name);
    EXPECT_EQ(preview->command, std::string("run ") + c.name);  // the preview shows the command
    EXPECT_EQ(preview->dir, t.path().string());
    EXPECT_EQ(preview->manager, (ManagerInfo{"pnpm", "campo packageManager (pnpm@9)"}));
  }
}

// The run line typed into a real shell hands the manager exactly "run" and the name, whatever
// the name holds, and runs nothing else.
TEST(PackageScripts, HostileNamesCannotAddCommandsInARealShell) {
  // A name that got loose in the shell would create the file pwned or change the recorded
  // arguments. The last literal is in two pieces because a hex escape takes in every hex digit
  // after it, and the e of evil is one.
  const char* names[] = {"a;touch pwned",
                         "$(touch pwned)",
                         "`touch pwned`",
                         "a\ntouch pwned",
                         "a'b\"c",
                         "x|touch pwned",
                         "x&&touch pwned",
                         "x>pwned",
                         "-- --help ; id",
                         "\xe2\x80\xae"
                         "evil"};
  for (std::string_view shell : {"bash", "zsh", "sh"}) {
    auto program = platform::find_executable(shell);
    if (!program) continue;
    test::TempDir t;
    fs::create_directories(t.path() / "bin");
    // A stand-in manager that writes each argument it was given on a line of its own.
    put(t.path() / "bin" / "npm",
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args\n");
    fs::permissions(t.path() / "bin" / "npm", fs::perms::owner_all);
    Json package = {{"scripts", Json::object()}};
    for (const char* n : names) package["scripts"][n] = "echo";
    put(t.path() / "package.json", package.dump());
    for (const char* n : names) {
      auto preview = resolve_script(t.path(), n, *program);
      ASSERT_TRUE(preview) << preview.error();
      // The line goes into a file so that the shell under test is the one to parse it; placed
      // inside the command below, it would first be expanded by the shell that std::system starts.
      put(t.path() / "line", preview->run_line);
      auto command = "cd '" + t.path().string() + "' && PATH='" + (t.path() / "bin").string() +
                     "':\"$PATH\" LC_ALL=C.UTF-8 " + *program + " ./line";
      ASSERT_EQ(std::system(command.c_str()), 0) << shell << ": " << preview->run_line;
      EXPECT_FALSE(fs::exists(t.path() / "pwned")) << shell << ": " << preview->run_line;
      // Each run overwrites args. The name with a line break is still one argument, and is
      // expected as run, a and touch pwned on three lines.
      EXPECT_EQ(test::slurp(t.path() / "args"), "run\n" + std::string(n) + "\n")
          << shell << ": " << preview->run_line;
    }
  }
}

}  // namespace
}  // namespace tevask::actions
