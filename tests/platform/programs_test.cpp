/*
 * Checks how a program name becomes a file to run and how child processes behave once started. The
 * lookup tests plant files in temporary folders and pass the search path as a string, while the
 * Windows rules work on text alone and run on Linux. The process tests start real sh children
 * through hidden_command and host::run_child, then look at output, exit codes, the time limit and
 * leftovers. The two halves meet in path_cache, whose value hidden_command hands to the child as
 * its PATH.
 */
#include "platform/programs.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace tevask::platform {
namespace {

namespace fs = std::filesystem;

// chmod sets the exact mode after the write, whatever the umask left on the new file.
void plant(const fs::path& path, bool executable) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  ::chmod(path.c_str(), executable ? 0755 : 0644);
}

TEST(FindExecutable, FollowsPathOrderAndSkipsWhatCannotRun) {
  test::TempDir tmp;
  auto a = tmp.path() / "a", b = tmp.path() / "b", c = tmp.path() / "c";
  plant(a / "tool", false);            // not executable: passed over
  fs::create_directories(b / "tool");  // a folder of that name: passed over
  plant(c / "tool", true);
  plant(c / "other", true);
  plant(b / "other", true);
  fs::create_directories(tmp.path() / "rel");
  plant(tmp.path() / "rel" / "sneaky", true);

  // Holds empty entries at the start, in the middle and at the end, plus the relative "rel". A
  // shell would read an empty entry as the current folder; here both kinds are skipped. For "tool"
  // the search passes a and b and ends in c.
  std::string path = ":" + a.string() + "::rel:" + b.string() + ":" + c.string() + ":";
  struct Case {
    const char* name;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"tool", c / "tool"},      {"other", b / "other"},  // the earlier folder wins
      {"sneaky", std::nullopt},                           // only reachable through a relative entry
      {"missing", std::nullopt}, {"", std::nullopt},
  };
  // From inside the temporary directory "rel/sneaky" really exists, so not finding it shows that
  // the entry was skipped. The current folder belongs to the whole process and is put back at the
  // end.
  auto old = fs::current_path();
  fs::current_path(tmp.path());
  for (const auto& t : cases) {
    auto got = find_executable_in(t.name, path);
    if (t.expected)
      EXPECT_EQ(got, t.expected->string()) << t.name;
    else
      EXPECT_EQ(got, std::nullopt) << t.name;
  }
  // A full path is checked by itself, even with an empty search path, but must still be
  // executable.
  EXPECT_EQ(find_executable_in((c / "tool").string(), ""), (c / "tool").string());
  EXPECT_EQ(find_executable_in((a / "tool").string(), ""), std::nullopt);
  fs::current_path(old);
}

TEST(PathCache, KeepsThePathOfTheStart) {
  // Has to be read before PATH changes, as this is the value the later calls are compared with.
  std::string first = path_cache();
  test::ScopedEnv changed("PATH", "/changed/later");
  EXPECT_EQ(path_cache(), first);
  auto child = hidden_command("git");
  ASSERT_EQ(child.env.size(), 1u);
  EXPECT_EQ(child.env[0], std::make_pair(std::string("PATH"), first));
}

TEST(WindowsLookupRules, BuildCandidatesFromPathExt) {
  using namespace windows;
  auto def = path_extensions(std::nullopt);
  EXPECT_EQ(def, (std::vector<std::string>{".com", ".exe", ".bat", ".cmd"}));
  struct Case {
    const char* name;
    std::optional<std::string_view> pathext;
    std::vector<std::string> expected;
  };
  // A name whose extension is in the list stands alone, as "GIT.EXE" does. With another extension
  // the name is tried as it is and then with each listed one added; without one, only the
  // additions are tried. Extensions other than the four defaults are dropped, so ".PS1;.VBS"
  // leaves "tool" with no candidates. Repeats stay, and a value that is not valid UTF-8 gives the
  // defaults.
  const Case cases[] = {
      {"git", std::nullopt, {"git.com", "git.exe", "git.bat", "git.cmd"}},
      {"GIT.EXE", std::nullopt, {"GIT.EXE"}},
      {"app.beta",
       std::nullopt,
       {"app.beta", "app.beta.com", "app.beta.exe", "app.beta.bat", "app.beta.cmd"}},
      {"tool", ".PS1;.EXE", {"tool.exe"}},
      {"tool.ps1", ".PS1;.EXE", {"tool.ps1", "tool.ps1.exe"}},
      {"tool", ".PS1;.VBS", {}},
      {"tool.x", ".PS1", {"tool.x"}},
      {"tool.", std::nullopt, {"tool.", "tool..com", "tool..exe", "tool..bat", "tool..cmd"}},
      {".profile", ".EXE", {".profile.exe"}},
      {"tool", ".exe;;.EXE", {"tool.exe", "tool.exe"}},
      {"tool", "\xff.exe", {"tool.com", "tool.exe", "tool.bat", "tool.cmd"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(candidates(c.name, path_extensions(c.pathext)), c.expected) << c.name;

  // A dot in a folder name is not an extension of the file.
  EXPECT_EQ(extension_of("dir.v2\\tool"), std::nullopt);
  EXPECT_EQ(extension_of(".."), std::nullopt);
  EXPECT_EQ(split_search_path(""), (std::vector<std::string>{""}));
  // Quotes protect a semicolon and are then removed. The trailing semicolon leaves an empty last
  // entry.
  EXPECT_EQ(split_search_path(R"(C:\a;"C:\b;c";C:\d;)"),
            (std::vector<std::string>{R"(C:\a)", R"(C:\b;c)", R"(C:\d)", ""}));
}

TEST(HiddenProcess, ReadsOutputAndExitCodes) {
  struct Case {
    const char* script;
    int code;
    std::string out;
    std::string err;
  };
  // A child ended by a signal reports 128 plus the signal number, so SIGTERM gives 143. In the
  // last script "$$" is the shell itself, so ls shows the shell's descriptors and not its own.
  const Case cases[] = {
      {"echo hola; echo fallo >&2; exit 3", 3, "hola\n", "fallo\n"},
      {"read x || echo eof", 0, "eof\n", ""},  // standard input is /dev/null
      {"kill -TERM $$", 128 + SIGTERM, "", ""},
      {"ls /proc/$$/fd", 0, "0\n1\n2\n", ""},  // nothing of ours leaks into the child
  };
  for (const auto& c : cases) {
    auto child = hidden_command("sh");
    child.args = {"-c", c.script};
    auto r = host::run_child(child);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(host::exit_code(r->status), c.code) << c.script;
    EXPECT_EQ(r->out, c.out) << c.script;
    EXPECT_EQ(r->err, c.err) << c.script;
    EXPECT_FALSE(r->timed_out);
  }
  // A program that is not found is an error of the call, not an exit code.
  auto missing = host::run_child(hidden_command("no-such-program-here"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No se encontró el programa «no-such-program-here».");
}

// The grandchild holds the output pipe for ten minutes: the call comes back only once the whole
// group was killed at the limit, however busy the machine is.
TEST(HiddenProcess, TimeLimitKillsTheWholeGroup) {
  auto child = hidden_command("sh");
  child.args = {"-c", "sleep 600 & wait"};
  auto r = host::run_child(child, {.timeout = std::chrono::milliseconds(400)});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->timed_out);
}

TEST(HiddenProcess, InputAndLeftoverChildren) {
  auto child = hidden_command("sh");
  // cat returns the input, and the sleep keeps the output open after the shell has ended.
  child.args = {"-c", "cat; (sleep 30 &) ; echo done"};
  // More than a Linux pipe holds by default (64 KiB), so input and output must move together:
  // writing everything first would block once cat's own output pipe was full.
  child.input = std::string(200000, 'x');
  auto begin = std::chrono::steady_clock::now();
  auto r = host::run_child(child, {.timeout = std::chrono::seconds(20)});
  ASSERT_TRUE(r);
  // The 5 is "done" with its newline.
  EXPECT_EQ(r->out.size(), 200000u + 5);
  EXPECT_FALSE(r->timed_out);
  // A background leftover holding the output open does not keep the caller waiting.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
}

}  // namespace
}  // namespace tevask::platform
