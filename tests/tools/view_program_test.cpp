#include "tools/view_program.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "support/git_repo.hpp"
#include "support/temp_dir.hpp"

namespace tevask::tools {
namespace {

using namespace std::chrono_literals;

TEST(ViewProgram, OutputAndEachFailure) {
  test::TempDir tmp;
  const auto dir = tmp.path().string();
  auto run = [&](const std::string& line, std::chrono::milliseconds limit = kViewProgramLimit) {
    return run_view_program(dir, "sh", {"-c", line}, "consulta «x»", limit);
  };
  EXPECT_EQ(run("printf '%s|%s|%s|' \"$TEVASK_QUERY_INPUT\" \"$GIT_OPTIONAL_LOCKS\" "
                "\"$GIT_TERMINAL_PROMPT\"; pwd"),
            "consulta «x»|0|0|" + dir + "\n");

  struct Case {
    const char* what;
    std::string line;
    std::string error;
  };
  const Case cases[] = {
      {"a non-zero exit, its error output trimmed and cut to 400 characters",
       "{ printf '  \\n'; printf 'é%.0s' $(seq 450); printf '\\n'; } >&2; exit 3",
       "sh · " +
           [] {
             std::string s;
             for (int i = 0; i < 400; ++i) s += "é";
             return s;
           }()},
      {"output that is not UTF-8", "printf 'a\\377b'", "La salida no es UTF-8 válido."},
      {"more than 4 MiB", "head -c 4194305 /dev/zero",
       "Demasiados resultados para mostrarlos aquí."},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.line), fail(c.error)) << c.what;

  EXPECT_EQ(run("head -c 4194304 /dev/zero")->size(), 4194304u) << "exactly 4 MiB is allowed";
  EXPECT_EQ(run("sleep 30", 1s), fail("sh no ha respondido en 1 segundos."));
  EXPECT_EQ(run_view_program(dir, "no-such-program-tevask", {}, ""),
            fail("No se encontró no-such-program-tevask en el PATH. Instálalo para usar esta "
                 "vista."));
}

TEST(ViewProgram, BranchNamesGitTakesUnchanged) {
  test::isolate_git_config();
  test::TempDir tmp;
  auto repo = test::committed_repo(tmp);
  struct Case {
    const char* name;
    bool accepted;
  };
  const Case cases[] = {
      {"feature/nueva", true}, {"año", true},   {"", false},    {"-x", false},
      {"--force", false},      {"a..b", false}, {"a b", false}, {"@{-1}", false},
      {"x.lock", false},       {"HEAD", false},
  };
  for (const auto& c : cases) {
    auto r = check_branch_name(repo.string(), c.name);
    if (c.accepted)
      EXPECT_TRUE(r) << c.name << ": " << r.error();
    else
      EXPECT_EQ(r, fail("Git no admite ese nombre de rama.")) << c.name;
  }
}

}  // namespace
}  // namespace tevask::tools
