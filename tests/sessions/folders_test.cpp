/*
 * Checks how a folder key becomes a directory and how a path becomes one typed line that a shell
 * reads back unchanged. Tables of exact strings fix the quoting for each shell. Two further tests
 * type the resulting cd line into running shells: one relies on the events of the shell
 * integration, the other on a file written by pwd where there is none. In both, the shell must be
 * ready for input before anything is typed.
 */
#include "sessions/folders.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/folders.hpp"
#include "platform/programs.hpp"
#include "platform/shells.hpp"
#include "support/eventually.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"
#include "term/input.hpp"
#include "term/recorder.hpp"
#include "term/terminal.hpp"
#include "term/text.hpp"

namespace tevask::sessions {
namespace {

namespace fs = std::filesystem;

// The key is trimmed before the lookup. A workspace whose directory is missing (ws-b) or was never
// set (ws-c) starts at home, an unknown workspace is an error, and an absolute path needs no entry
// in the settings.
TEST(ResolveFolder, WorkspacesStartInTheirDirOrAtHome) {
  test::TempDir dir;
  settings::Settings s;
  s.folders = {"ws-a", "ws-b", "ws-c"};
  s.folder_meta["ws-a"].dir = dir.path().string();
  s.folder_meta["ws-b"].dir = (dir.path() / "deleted").string();
  auto a = resolve_folder(s, " ws-a ");
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->key, "ws-a");
  EXPECT_EQ(a->dir, dir.path().string());
  EXPECT_EQ(resolve_folder(s, "ws-b")->dir, platform::home_dir());
  EXPECT_EQ(resolve_folder(s, "ws-c")->dir, platform::home_dir());
  EXPECT_EQ(resolve_folder(s, "ws-gone"), fail("Esa sesión ya no existe."));
  EXPECT_EQ(resolve_folder(s, dir.path().string())->dir, dir.path().string());
}

TEST(QuoteForShell, EveryTextStaysOneWordOnOneLine) {
  struct Case {
    const char* shell;
    std::string text;
    std::string expected;
  };
  // In $'a\x0ab' the escape takes at most two hex digits, so the last b stays a letter. In the
  // printf form a leading "-" becomes \055, so that it is not read as an option, and "%" is
  // doubled because the text is the format string. "Bash" is recognised in other capitals, but
  // "bash5" is not taken for bash and gets the printf form.
  const Case cases[] = {
      {"bash", "it's", R"('it'\''s')"},
      {"pwsh", "a'b", "'a''b'"},
      {"PowerShell", "it's", "'it''s'"},
      // PowerShell closes a quote at a typographic one too.
      {"pwsh", "it\u2019s", "'it\u2019\u2019s'"},
      {"bash", "C:\\a b", R"('C:\a b')"},
      {"bash", "a\nb", R"($'a\x0ab')"},
      {"zsh", "tab\there's\\", R"($'tab\x09here\'s\\')"},
      {"bash", "x\u202Egnp.exe", R"($'x\u202egnp.exe')"},
      {"bash", "del\x7f", R"($'del\x7f')"},
      {"bash", "bad\xff", R"($'bad\xff')"},
      {"pwsh", "a\nb'c", "('a'+[char]0x000A+'b''c')"},
      {"pwsh", "\r", "([char]0x000D)"},
      {"Bash", "a\nb", R"($'a\x0ab')"},
      // Shells without $'…' (dash as /bin/sh): printf's octal escapes in one double-quoted word.
      {"sh", "it's", R"('it'\''s')"},
      {"sh", "a\nb", R"x("$(printf 'a\012b')")x"},
      {"dash", "tab\there's 100%\\", R"x("$(printf 'tab\011here\047s 100%%\\')")x"},
      {"sh", "-x\x7f", R"x("$(printf '\055x\177')")x"},
      {"sh", "x\u202Egnp", R"x("$(printf 'x\342\200\256gnp')")x"},
      {"sh", "bad\xff", R"x("$(printf 'bad\377')")x"},
      {"bash5", "a\nb", R"x("$(printf 'a\012b')")x"},
  };
  for (const auto& c : cases) {
    auto quoted = quote_for_shell(c.shell, c.text);
    EXPECT_EQ(quoted, c.expected) << c.shell << " " << c.text;
    // The quoted result must also be accepted as typed text, so no control character may survive
    // in it.
    EXPECT_TRUE(term::check_typed_text(quoted)) << quoted;
  }
  EXPECT_EQ(cd_command("bash", "/a b"), "cd '/a b'");
  EXPECT_EQ(cd_command("pwsh", "C:\\a b"), "Set-Location -LiteralPath 'C:\\a b'");
  // printf's output loses its final line feeds: a "/" after them keeps the folder.
  EXPECT_EQ(cd_command("sh", "/a\n"), R"x(cd "$(printf '/a\012/')")x");
  // No slash is needed here: $'…' is not a command substitution, so nothing strips the final line
  // feed.
  EXPECT_EQ(cd_command("bash", "/a\n"), R"(cd $'/a\x0a')");
}

// A folder whose name holds a line break is reached with one typed line in real shells.
TEST(QuoteForShell, TypedChangeOfFolderReachesANameWithALineBreak) {
  for (const char* program : {"bash", "zsh"}) {
    SCOPED_TRACE(program);
    // A shell that is not installed is passed over without failing the test.
    if (!platform::find_executable(program)) continue;
    test::TempDir data;
    test::TempDir home;
    auto target = data.path() / "a\nb 'c'";
    fs::create_directories(target);
    auto pool = std::make_shared<term::Terminals>();
    pool->set_integration_folder(data.path() / "shell-integration");
    term::testing::Recorder recorder;
    auto launch = term::launch_for(*platform::find_executable(program));
    // A HOME of its own keeps the user's start-up files from changing the prompt or the folder.
    launch.env = {{"HOME", home.path().string()}, {"LANG", "C.UTF-8"}};
    ASSERT_TRUE(pool->open("t", data.path().string(), recorder.listener(), std::nullopt, launch));
    std::size_t at = 0;
    ASSERT_TRUE(recorder.next<term::event::Ready>(at));
    auto t = pool->get("t");
    ASSERT_TRUE(t);
    // The change of folder is typed only once the shell reports its prompt.
    ASSERT_TRUE(test::eventually([&] { return (*t)->status().at_prompt; }));
    std::atomic<bool> cancel{false};
    auto typed = pool->get("t").value()->run_lines(cd_command(program, target.string()), cancel);
    // Two things can go wrong: an error, or a successful call that answers false. Both must be
    // ruled out.
    ASSERT_TRUE(typed && *typed) << (typed ? "" : typed.error());
    auto finished = recorder.next<term::event::CommandFinished>(at);
    ASSERT_TRUE(finished) << term::testing::describe(recorder.events());
    EXPECT_EQ(finished->exit_code, 0);
    EXPECT_FALSE(finished->queued_input);  // nothing left over for a second line
    // Exit code 0 says only that cd succeeded; the reported folder shows that the name arrived
    // whole, line break included.
    bool reached = recorder.wait([&](const auto& events) {
      for (const auto& e : events)
        if (auto* cwd = std::get_if<term::event::Cwd>(&e); cwd && cwd->cwd == target.string())
          return true;
      return false;
    });
    EXPECT_TRUE(reached) << term::testing::describe(recorder.events());
    pool->close("t");
  }
}

// A shell without integration (dash as /bin/sh) gets the typed change of folder too, in a
// quoting it understands; what it then prints as its folder is the name itself.
TEST(QuoteForShell, TypedChangeOfFolderReachesANameWithALineBreakInAPlainShell) {
  test::TempDir data;
  test::TempDir home;
  // "tail\n\n" covers the line feeds that command substitution would strip, and the last name
  // covers a percent sign, a backslash and a tab. Its dash is not at the start of the quoted text,
  // since the full path begins with "/".
  for (std::string name : {"a\nb 'c'", "tail\n\n", "-100% \\x\t"}) {
    SCOPED_TRACE(name);
    auto target = data.path() / name;
    fs::create_directories(target);
    auto pool = std::make_shared<term::Terminals>();
    pool->set_integration_folder(data.path() / "shell-integration");
    // Without integration the terminal reaches its fallback state only after this wait, so a short
    // one keeps the three rounds quick.
    pool->set_integration_wait(std::chrono::milliseconds(50));
    term::testing::Recorder recorder;
    auto launch = platform::launch_for("/bin/sh");
    launch.env = {{"HOME", home.path().string()}, {"LANG", "C.UTF-8"}, {"ENV", ""}};
    auto shell = pool->open("t", data.path().string(), recorder.listener(), std::nullopt, launch);
    ASSERT_TRUE(shell) << shell.error();
    auto t = pool->get("t");
    ASSERT_TRUE(t);
    // There is no prompt report to wait for here, so the fallback state is the sign that lines can
    // be typed.
    ASSERT_TRUE(test::eventually([&] { return (*t)->status().fallback; }));
    ASSERT_TRUE((*t)->change_folder(target.string(), cd_command(*shell, target.string())));
    auto out = data.path() / "pwd.out";
    // The output file is shared by the rounds; a copy left by the previous name would end the wait
    // below too early.
    fs::remove(out);
    std::atomic<bool> cancel{false};
    // Writing to a file allows an exact comparison, free of the echo and line wrapping of a
    // terminal screen.
    auto typed = (*t)->run_lines("pwd > " + quote_for_shell(*shell, out.string()), cancel);
    ASSERT_TRUE(typed && *typed) << (typed ? "" : typed.error());
    std::string printed;
    EXPECT_TRUE(test::eventually([&] {
      // The shell creates the file before pwd writes to it, so an empty read means "not yet" and
      // the check is repeated.
      printed = test::slurp(out);
      return printed.ends_with('\n');
    }));
    // pwd adds one line feed of its own, so "tail\n\n" has to come back with three.
    EXPECT_EQ(printed, target.string() + "\n") << term::testing::describe(recorder.events());
    pool->close("t");
  }
}

}  // namespace
}  // namespace tevask::sessions
