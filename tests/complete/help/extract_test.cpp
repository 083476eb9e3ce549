/*
 * Runs help extraction against small shell scripts installed under the names of real or invented
 * programs. Each test first creates a test::CompletionPrograms, then calls build_help,
 * run_help_program or lookup_help by program name or path. Several scripts append what they
 * received to a log, so reading it back shows what was started, how often and with which
 * arguments. lookup_help works in the background: it returns null until the extraction has ended,
 * so a test calls wait_for_background before it reads the result.
 */
#include "complete/help/extract.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "complete/background.hpp"
#include "support/completion_programs.hpp"
#include "support/files.hpp"

namespace tevask::complete::help {
namespace {

using namespace std::chrono_literals;

// Marks a command whose builtin flag is false with a trailing "*", so one comparison checks names,
// order and flag together, as in "co*" for a git alias.
std::vector<std::string> names(const std::vector<HelpCommand>& commands) {
  std::vector<std::string> out;
  for (const auto& c : commands) out.push_back(c.name + (c.builtin ? "" : "*"));
  return out;
}

TEST(HelpExtraction, RunsTheProgramQuietlyInThePrivateFolder) {
  test::CompletionPrograms fake;
  auto log = (fake.root() / "log").string();
  fake.add("tool", "echo \"$*|$(pwd)|$NO_COLOR$CLICOLOR$TERM$PAGER$GIT_PAGER\" >> " + log +
                       "\nprintf 'Commands:\\n  run  Run it\\n'\necho '  -v, --verbose  More' >&2"
                       "\nexit 3");
  auto info = build_help("tool", {"sub", "deeper"});
  EXPECT_EQ(names(info.commands), (std::vector<std::string>{"run"}));
  ASSERT_EQ(info.options.size(), 1u);  // standard error is read too, the exit code ignored
  EXPECT_EQ(info.options[0].name, "--verbose");
  // The script joins the variables without separators: "10dumbcatcat" reads as NO_COLOR 1,
  // CLICOLOR 0, TERM dumb and both pagers cat.
  EXPECT_EQ(test::slurp(log), "sub deeper --help|" + fake.children().string() + "|10dumbcatcat\n");
}

TEST(HelpExtraction, HelpFlagsByProgram) {
  test::CompletionPrograms fake;
  auto log = (fake.root() / "log").string();
  for (auto program : {"git", "terraform", "cargo"}) fake.add(program, "echo \"$*\" >> " + log);
  (void)build_help("git", {"stash"});
  (void)build_help("terraform", {});
  (void)build_help("cargo", {"build"});
  // One log line per call, in call order. A git subcommand gets -h because its --help opens the
  // manual page instead of printing a summary.
  EXPECT_EQ(test::slurp(log), "stash -h\n-help\nbuild --help\n");
}

TEST(HelpExtraction, GitAloneListsItsMainCommandsAndAliases) {
  test::CompletionPrograms fake;
  fake.add("git",
           "case \"$1\" in\n"
           "  --list-cmds=list-mainporcelain) printf 'add\\ncommit\\nnot a name\\n\\n';;\n"
           "  --list-cmds=alias) echo co; echo 'bad/alias' >&2;;\n"
           "  *) printf 'Commands:\\n  ignored  From --help\\n  --paginate  Page\\n'\n"
           "     printf '  -p, --paginate  Use a pager\\n';;\n"
           "esac");
  auto info = build_help("git", {});
  // The listed commands replace "ignored", which only the help text names, and aliases follow
  // them. "not a name" and the blank line are dropped.
  EXPECT_EQ(names(info.commands), (std::vector<std::string>{"add", "commit", "co*"}));
  EXPECT_EQ(info.commands[2].description, "Alias");
  ASSERT_EQ(info.options.size(), 1u);  // the parsed options stay
  EXPECT_EQ(info.options[0].name, "--paginate");
}

TEST(HelpExtraction, AMissingProgramRunsNothing) {
  test::CompletionPrograms fake;
  auto info = build_help("not-installed-anywhere", {});
  EXPECT_TRUE(info.commands.empty());
  EXPECT_TRUE(info.options.empty());
}

TEST(HelpExtraction, HungFloodingAndBinaryProgramsGiveLittleOrNothing) {
  test::CompletionPrograms fake;
  // Prints a valid section before it hangs, so the empty result below shows that output read
  // before the time limit is thrown away too.
  fake.add("hangs", "echo 'Commands:'; echo '  late  Never seen'; exec sleep 100");
  fake.add("floods", "exec cat /dev/zero");
  // 100 MiB of plain letters: unlike the endless zeros, this output is text and does end, yet it
  // is still too large to keep.
  fake.add("huge", "head -c 104857600 /dev/zero | tr '\\0' 'a'");
  fake.add("binary", "printf 'Commands:\\n  ok  \\377\\376 fine\\n'");
  auto path = [&](const char* name) { return (fake.bin() / name).string(); };
  EXPECT_EQ(run_help_program(path("hangs"), {"--help"}, 300ms), "");
  EXPECT_EQ(run_help_program(path("floods"), {}), "");
  EXPECT_EQ(run_help_program(path("huge"), {}), "");
  auto binary = parse_help_text(run_help_program(path("binary"), {}));
  ASSERT_EQ(binary.commands.size(), 1u);
  // Bytes \377 and \376 are not valid UTF-8; each becomes one U+FFFD, which is three bytes long.
  EXPECT_EQ(binary.commands[0].description, "\xEF\xBF\xBD\xEF\xBF\xBD fine");
}

// Each key is read once: later lookups while it runs and after it ended start nothing.
TEST(HelpExtraction, OneExtractionPerKey) {
  test::CompletionPrograms fake;
  auto gate = fake.root() / "gate";
  // The script's cat blocks on this FIFO until the test writes to it, so both lookups below happen
  // before the extraction can finish. Opening it for writing also blocks until a reader exists, so
  // a script that is never started would hang the test there.
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  auto log = (fake.root() / "log").string();
  fake.add("once-only-tool", "echo started >> " + log + "\ncat " + gate.string() +
                                 " > /dev/null\nprintf 'Commands:\\n  go  Go\\n'");
  EXPECT_EQ(lookup_help("once-only-tool", {}), nullptr);
  EXPECT_EQ(lookup_help("once-only-tool", {}), nullptr);
  std::ofstream(gate) << "go\n";  // opens once the program reads: it is running
  wait_for_background();
  auto info = lookup_help("once-only-tool", {});
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(names(info->commands), (std::vector<std::string>{"go"}));
  EXPECT_EQ(test::slurp(log), "started\n");
  // The space after the program name stays even when no subcommand follows.
  EXPECT_EQ(help_key("git", {}), "git ");
  EXPECT_EQ(help_key("git", {"stash", "push"}), "git stash push");
}

}  // namespace
}  // namespace tevask::complete::help
