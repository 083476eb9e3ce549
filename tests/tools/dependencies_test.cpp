/*
 * Checks how a project's packages are listed, by writing package.json files into a temporary
 * folder and comparing the answer, mostly as JSON text. The listing climbs from the asked folder
 * to the nearest package.json, takes the manager from the lock file beside it, and gives back
 * either the packages or an error message. The second test uses one path throughout, so its steps
 * replace or remove what the step before left there.
 */
#include "tools/dependencies.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/git_repo.hpp"
#include "support/json_text.hpp"
#include "support/temp_dir.hpp"

namespace tevask::tools {
namespace {

namespace fs = std::filesystem;
using test::put;

TEST(Dependencies, GroupsVersionsAndTheNearestFile) {
  test::TempDir tmp;
  const auto root = tmp.path() / "app";
  put(root / "package.json", R"({
    "devDependencies": {"vitest": "^1.0.0", "react": "^18.0.0"},
    "dependencies": {"react": "^18.2.0", "alias": "npm:react@18", "shared": "file:../shared",
                     "vendored": "file:vendor", "odd": {"x": 1}, "tag": "latest",
                     "ws": "workspace:*"},
    "peerDependencies": [],
    "optionalDependencies": {"fsevents": "2.3.3"}
  })");
  // The lock file is empty: its presence is enough to make the manager pnpm, where a folder
  // without one gives npm.
  put(root / "pnpm-lock.yaml", "");
  // A folder named package.json on the way up is passed over.
  fs::create_directories(root / "src" / "deep" / "package.json");

  auto list = list_dependencies((root / "src" / "deep").string() + "/");
  ASSERT_TRUE(list) << list.error();
  // Production packages come before development ones although the file has them the other way
  // round, and react stays in both groups. file:vendor is shown as written, while file:../shared,
  // which leads out of the project, becomes an external reference.
  EXPECT_EQ(json::to_text(*list),
            R"({"root":")" + root.string() +
                R"(","manager":"pnpm","packages":[["react","^18.2.0","Producción"],)"
                R"(["alias","Referencia externa","Producción"],)"
                R"(["shared","Referencia externa","Producción"],)"
                R"(["vendored","file:vendor","Producción"],)"
                R"(["odd","Referencia externa","Producción"],["tag","latest","Producción"],)"
                R"(["ws","workspace:*","Producción"],["vitest","^1.0.0","Desarrollo"],)"
                R"(["react","^18.0.0","Desarrollo"],["fsevents","2.3.3","Opcional"]]})");
}

TEST(Dependencies, FilesThatGiveNothingOrFail) {
  test::TempDir tmp;
  struct Case {
    const char* what;
    std::string text;
    Result<std::string> answer;  // the packages as JSON, or the start of the error
  };
  // In the trailing-comma text the comma is character 27 and the brace after it character 28, the
  // column named in the error.
  const Case cases[] = {
      {"an empty object", "{}", "[]"},
      {"an array at the top", "[1,2]", "[]"},
      {"a trailing comma", "{\"dependencies\": {\"a\": \"1\",}}",
       fail("Revisa package.json: parse error at line 1, column 28:")},
      {"not UTF-8", "{\"name\": \"\xff\"}", fail("stream did not contain valid UTF-8")},
  };
  for (const auto& c : cases) {
    put(tmp.path() / "package.json", c.text);
    auto list = list_dependencies(tmp.path().string());
    if (!c.answer) {
      ASSERT_FALSE(list) << c.what;
      EXPECT_TRUE(list.error().starts_with(c.answer.error())) << c.what << ": " << list.error();
      continue;
    }
    ASSERT_TRUE(list) << c.what << ": " << list.error();
    EXPECT_EQ(test::json_text(list->packages), *c.answer) << c.what;
    EXPECT_EQ(list->manager, "npm");
  }

  fs::remove(tmp.path() / "package.json");
  ::mkfifo((tmp.path() / "package.json").c_str(), 0600);
  EXPECT_EQ(list_dependencies(tmp.path().string()),
            fail("No se encontró package.json en este proyecto."))
      << "a FIFO is no file, and is never opened";

  // The FIFO has to go before the next write: opening it for output would block, as nothing reads
  // from it.
  fs::remove(tmp.path() / "package.json");
  {
    std::ofstream big(tmp.path() / "package.json");
    // The key, quotes and braces add nine bytes to kMaxPackageJson, which puts the file just over
    // the limit. The block closes the stream, so the whole text is written before the listing
    // looks at it.
    big << "{\"x\": \"" << std::string(kMaxPackageJson, 'a') << "\"}";
  }
  EXPECT_EQ(list_dependencies(tmp.path().string()),
            fail("package.json supera los 10 MB y no se ha leído."));
}

}  // namespace
}  // namespace tevask::tools
