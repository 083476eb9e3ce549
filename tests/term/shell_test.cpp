// Real bash and zsh in pseudo-terminals, started with the integration as a terminal starts
// them, in a temporary home so the developer's own start-up files play no part.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/eventually.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"
#include "term/input.hpp"
#include "term/recorder.hpp"
#include "term/terminal.hpp"

namespace tevask::term {
namespace {

namespace fs = std::filesystem;
using testing::describe;
using testing::Recorder;

std::string sh_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void write_file(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

using test::slurp;

struct Ran {
  std::string line;
  std::optional<std::int32_t> code;
  std::string output;
};

class ShellFixture {
 public:
  explicit ShellFixture(std::string program) : program_(std::move(program)) {
    pool->set_integration_folder(data.path() / "shell-integration");
  }
  ~ShellFixture() { pool->close(id); }

  // Opens the shell in `work` and waits for its first prompt.
  void open() {
    ShellLaunch launch = launch_for(program_);
    launch.env = {{"HOME", home.path().string()}, {"LANG", "C.UTF-8"}};
    auto shell = pool->open(id, work.path().string(), recorder.listener(), std::nullopt, launch);
    ASSERT_TRUE(shell) << shell.error();
    std::size_t at = 0;
    ASSERT_TRUE(recorder.next<event::Ready>(at)) << describe(recorder.events());
    prompt_ready();
  }

  // Waits until the shell shows its prompt again and takes input.
  void prompt_ready() {
    auto t = pool->get(id);
    ASSERT_TRUE(t);
    if (!test::eventually([&] { return (*t)->status().at_prompt; }))
      FAIL() << "no prompt\n" << describe(recorder.events());
  }

  // Types one command line and waits for it to finish.
  Ran run(std::string_view command) {
    std::size_t at = recorder.events().size();
    std::atomic<bool> cancel{false};
    auto sent = pool->get(id).value()->run_lines(command, cancel);
    EXPECT_TRUE(sent && *sent) << (sent ? "cancelled" : sent.error());
    auto started = recorder.next<event::CommandStarted>(at);
    EXPECT_TRUE(started) << describe(recorder.events());
    std::size_t from = at;
    auto finished = recorder.next<event::CommandFinished>(at);
    EXPECT_TRUE(finished) << describe(recorder.events());
    prompt_ready();
    if (!started || !finished) return {};
    return {started->command_line, finished->exit_code,
            testing::command_output(recorder.events(), from)};
  }

  // Writes raw keys and waits for the prompt that follows them.
  void keys(std::string_view bytes) {
    std::size_t at = recorder.events().size();
    auto t = pool->get(id);
    ASSERT_TRUE(t);
    ASSERT_TRUE((*t)->write(bytes));
    ASSERT_TRUE(recorder.next<event::Cwd>(at)) << describe(recorder.events());
    prompt_ready();
  }

  // Types text at the prompt and waits for the line editor to echo it: a Ctrl+C that reaches zsh
  // while its editor is still starting is taken without a new prompt.
  void type(std::string_view text) {
    auto t = pool->get(id);
    ASSERT_TRUE(t);
    ASSERT_TRUE((*t)->write(text));
    ASSERT_TRUE(test::eventually([&] { return (*t)->screen().contains(text); })) << (*t)->screen();
  }

  std::vector<std::string> started_lines() const {
    std::vector<std::string> out;
    for (const auto& e : recorder.events())
      if (const auto* s = std::get_if<event::CommandStarted>(&e)) out.push_back(s->command_line);
    return out;
  }

  test::TempDir home, data, work;
  std::shared_ptr<Terminals> pool = std::make_shared<Terminals>();
  Recorder recorder;
  std::string id = "sesion-1";

 private:
  std::string program_;
};

class Shells : public ::testing::TestWithParam<const char*> {
 protected:
  ShellFixture shell{GetParam()};
};

TEST_P(Shells, ReportsItsPromptAndFolder) {
  shell.open();
  std::size_t at = 0;
  auto cwd = shell.recorder.next<event::Cwd>(at);
  ASSERT_TRUE(cwd);
  EXPECT_EQ(cwd->cwd, shell.work.path().string());
}

TEST_P(Shells, CommandsWithTheirFullLineOutputAndExitCode) {
  shell.open();
  struct Case {
    const char* line;
    const char* output;
    int code;
  };
  const Case cases[] = {
      {"echo one | tr a-z A-Z", "ONE\n", 0},
      {"printf 'a\\nb\\n' | grep -c .", "2\n", 0},
      {"sh -c 'exit 3'", "", 3},
      {"(exit 4)", "", 4},
      {"for i in 1 2; do echo \"$i\"; done", "1\n2\n", 0},
      {"echo 'a;b' \\\\ done", "a;b \\ done\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto ran = shell.run(c.line);
    EXPECT_EQ(ran.line, c.line);
    EXPECT_EQ(ran.output, c.output);
    EXPECT_EQ(ran.code, c.code);
  }
}

// Each line is typed at a prompt; the continuation prompt counts, or the rest would wait
// forever.
TEST_P(Shells, ACommandOverSeveralLines) {
  shell.open();
  std::size_t at = shell.recorder.events().size();
  std::atomic<bool> cancel{false};
  ASSERT_TRUE(shell.pool->get(shell.id).value()->run_lines(
      "for i in 1 2\ndo echo \"n$i\"\ndone\necho after", cancel));
  std::size_t from = at;
  auto finished = shell.recorder.next<event::CommandFinished>(at);
  ASSERT_TRUE(finished) << describe(shell.recorder.events());
  EXPECT_EQ(finished->exit_code, 0);
  EXPECT_EQ(testing::command_output(shell.recorder.events(), from), "n1\nn2\n");
  auto next = shell.recorder.next<event::CommandStarted>(at);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->command_line, "echo after");
}

TEST_P(Shells, BlankLinesAndCtrlCAtThePromptAreNoCommands) {
  shell.open();
  shell.keys("\r");
  shell.type("half typed");
  shell.keys("\x03");
  shell.keys("   \r");
  auto ran = shell.run("true");
  EXPECT_EQ(ran.code, 0);
  EXPECT_EQ(shell.started_lines(), (std::vector<std::string>{"true"}));
}

TEST_P(Shells, AFailedCommandDropsTheLinesQueuedAfterIt) {
  shell.open();
  std::size_t at = shell.recorder.events().size();
  std::atomic<bool> cancel{false};
  ASSERT_TRUE(
      shell.pool->get(shell.id).value()->run_lines("echo first\r\n\r\necho second", cancel));
  ASSERT_TRUE(shell.recorder.next<event::CommandFinished>(at));
  auto second = shell.recorder.next<event::CommandFinished>(at);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->queued_input);
  shell.prompt_ready();

  at = shell.recorder.events().size();
  ASSERT_TRUE(
      shell.pool->get(shell.id).value()->run_lines("false\necho never\necho nor this", cancel));
  std::size_t dropped_at = at;
  auto dropped = shell.recorder.next<event::InputDropped>(dropped_at);
  ASSERT_TRUE(dropped) << describe(shell.recorder.events());
  EXPECT_EQ(dropped->lines, (std::vector<std::string>{"echo never", "echo nor this"}));
  auto finished = shell.recorder.next<event::CommandFinished>(dropped_at);
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->exit_code, 1);
  EXPECT_FALSE(finished->queued_input);
  shell.prompt_ready();
  EXPECT_EQ(shell.started_lines(),
            (std::vector<std::string>{"echo first", "echo second", "false"}));
}

// One Ctrl+C per cancel: it ends the running command, and the lines queued behind it never
// reach the shell.
TEST_P(Shells, InterruptEndsTheCommandAndDropsTheQueuedLines) {
  shell.open();
  std::size_t at = shell.recorder.events().size();
  std::atomic<bool> cancel{false};
  auto t = shell.pool->get(shell.id).value();
  ASSERT_TRUE(t->run_lines("sleep 30\necho never", cancel));
  ASSERT_TRUE(shell.recorder.next<event::CommandStarted>(at)) << describe(shell.recorder.events());
  // The user's case is a command that runs: a Ctrl+C that comes while the shell, or its child
  // before the exec, still holds the terminal is theirs, and the sleep would run on. So the
  // wait is for the terminal's foreground process to be the sleep itself.
  ASSERT_TRUE(test::eventually([&] {
    auto group = t->foreground_group();
    return group && slurp("/proc/" + std::to_string(*group) + "/comm") == "sleep\n";
  })) << "the sleep never took the terminal";
  auto written = t->interrupt();
  ASSERT_TRUE(written && *written);
  auto finished = shell.recorder.next<event::CommandFinished>(at);
  ASSERT_TRUE(finished) << describe(shell.recorder.events());
  EXPECT_EQ(finished->exit_code, 130);
  shell.prompt_ready();
  // At the prompt nothing runs: no byte is written.
  written = t->interrupt();
  ASSERT_TRUE(written);
  EXPECT_FALSE(*written);
  EXPECT_EQ(shell.run("echo after").output, "after\n");
  EXPECT_EQ(shell.started_lines(), (std::vector<std::string>{"sleep 30", "echo after"}));
}

TEST_P(Shells, SilentFolderChangeLeavesNoTrace) {
  // Common and less common aliases of the user's must not change what the integration runs.
  const char* aliases = "alias rm='rm -i' cd='echo nowhere' printf='echo broken' read=false\n";
  write_file(shell.home.path() / ".bashrc", aliases);
  write_file(shell.home.path() / ".zshrc", aliases);
  shell.open();
  auto plain = shell.work.path() / "plain";
  // Every character that could end or split a marker.
  auto odd = shell.work.path() / "o;d\\d \x1b[31m\a\r\nname";
  fs::create_directories(plain);
  fs::create_directories(odd);
  for (const auto& target : {odd, plain}) {
    SCOPED_TRACE(target.string());
    std::size_t at = shell.recorder.events().size();
    ASSERT_TRUE(shell.pool->get(shell.id).value()->change_folder(
        target.string(), "cd " + sh_quote(target.string())));
    auto cwd = shell.recorder.next<event::Cwd>(at);
    ASSERT_TRUE(cwd) << describe(shell.recorder.events());
    EXPECT_EQ(cwd->cwd, target.string());
    shell.prompt_ready();
  }
  EXPECT_EQ(shell.run("pwd").output, plain.string() + "\n");
  auto history = shell.run("history");
  EXPECT_TRUE(history.output.contains("pwd")) << history.output;
  EXPECT_EQ(history.output.find("cd "), std::string::npos) << history.output;
  EXPECT_EQ(shell.started_lines(), (std::vector<std::string>{"pwd", "history"}));
}

TEST_P(Shells, TypedFolderChange) {
  shell.open();
  auto target = shell.work.path() / "sub dir";
  fs::create_directories(target);
  std::size_t at = shell.recorder.events().size();
  auto ran = shell.run("cd " + sh_quote(target.string()));
  EXPECT_EQ(ran.line, "cd " + sh_quote(target.string()));
  auto cwd = shell.recorder.next<event::Cwd>(at);
  ASSERT_TRUE(cwd);
  EXPECT_EQ(cwd->cwd, target.string());
}

TEST_P(Shells, FullScreenProgramUsesTheAlternateScreen) {
  shell.open();
  write_file(shell.work.path() / "notes.txt", "uno\ndos\n");
  std::size_t at = shell.recorder.events().size();
  std::atomic<bool> cancel{false};
  ASSERT_TRUE(shell.pool->get(shell.id).value()->run_lines("less notes.txt", cancel));
  std::size_t from = at;
  ASSERT_TRUE(shell.recorder.next<event::AltScreen>(at)) << describe(shell.recorder.events());
  // The file on the screen before leaving it: what the program drew there is still no output.
  auto t = shell.pool->get(shell.id);
  ASSERT_TRUE(t);
  ASSERT_TRUE(test::eventually([&] { return (*t)->screen().contains("dos"); }));
  ASSERT_TRUE((*t)->write("q"));
  ASSERT_TRUE(shell.recorder.next<event::AltScreen>(at));
  auto finished = shell.recorder.next<event::CommandFinished>(at);
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->exit_code, 0);
  auto events = shell.recorder.events();
  EXPECT_EQ(testing::command_output(events, from), "") << describe(events);
}

TEST_P(Shells, TheTokenStaysOutOfTheShellsEnvironment) {
  shell.open();
  auto ran = shell.run("env | grep -c '^TEVASK_'");
  EXPECT_EQ(ran.output, "0\n");
  EXPECT_EQ(shell.run("printf '%s' \"$TERM_PROGRAM $COLORTERM\"").output, "Tevask truecolor\n");
}

// A prompt hook added at the prompt runs after the integration's for one prompt and rewrites the
// prompt without its end: the line waiting then is typed as into a shell without integration,
// and is still recorded from the shell's own report; from the next prompt on the integration
// has the last word again.
TEST_P(Shells, APromptWithoutItsEndIsTypedIntoAndTheLastWordComesBack) {
  shell.pool->set_prompt_end_wait(std::chrono::milliseconds(500));
  shell.open();
  bool bash = std::string(GetParam()).ends_with("bash");
  auto t = shell.pool->get(shell.id).value();
  std::atomic<bool> cancel{false};
  std::size_t at = shell.recorder.events().size();
  ASSERT_TRUE(t->run_lines(bash ? "PROMPT_COMMAND+=$'\\n''PS1=\"late> \"'"
                                : "late() { PS1='late> '; }; precmd_functions+=(late)",
                           cancel));
  ASSERT_TRUE(shell.recorder.next<event::CommandFinished>(at));
  ASSERT_TRUE(t->run_lines("echo blind", cancel));
  std::size_t from = at;
  auto sent = shell.recorder.next<event::InputSent>(at);
  ASSERT_TRUE(sent) << describe(shell.recorder.events());
  EXPECT_EQ(sent->lines, (std::vector<std::string>{"echo blind"}));
  auto started = shell.recorder.next<event::CommandStarted>(at);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->command_line, "echo blind");
  auto finished = shell.recorder.next<event::CommandFinished>(at);
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->exit_code, 0);
  EXPECT_EQ(testing::command_output(shell.recorder.events(), from), "blind\n");
  shell.prompt_ready();
  auto ran = shell.run("echo again");
  EXPECT_EQ(ran.output, "again\n");
  EXPECT_EQ(shell.run("echo \"$PS1\"").output.starts_with("late> "), true);
}

INSTANTIATE_TEST_SUITE_P(Terminal, Shells, ::testing::Values("/bin/bash", "/usr/bin/zsh"),
                         [](const auto& param) {
                           return fs::path(param.param).filename().string();
                         });

TEST(Bash, ReadsTheUsersBashrcOnceAndNoLoginFiles) {
  ShellFixture shell("/bin/bash");
  auto log = shell.home.path() / "log";
  for (const char* file : {".bashrc", ".profile", ".bash_profile"})
    write_file(shell.home.path() / file,
               std::string("echo ") + file + " >> " + log.string() + "\n");
  shell.open();
  EXPECT_EQ(slurp(log), ".bashrc\n");
}

TEST(Bash, TheUsersPromptCommandIsNeverACommandAndSeesTheStatus) {
  struct Case {
    const char* name;
    const char* bashrc;
  };
  const Case cases[] = {
      {"string", "PROMPT_COMMAND='__seen=$?'\n"},
      {"string with a leading separator", "PROMPT_COMMAND=';__seen=$?; :'\n"},
      {"array", "PROMPT_COMMAND=('__seen=$?' 'true')\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFixture shell("/bin/bash");
    write_file(shell.home.path() / ".bashrc", c.bashrc);
    shell.open();
    EXPECT_EQ(shell.run("false").code, 1);
    EXPECT_EQ(shell.run("echo \"seen=$__seen\"").output, "seen=1\n");
    shell.keys("\r");
    EXPECT_EQ(shell.started_lines(), (std::vector<std::string>{"false", "echo \"seen=$__seen\""}));
  }
}

// Every line is known whatever the history keeps of it, and the history keeps what the user's
// own settings say, also when they change them at the prompt.
TEST(Bash, EveryLineIsKnownAndTheHistoryKeepsWhatTheSettingsSay) {
  struct Case {
    const char* name;
    const char* bashrc;
    std::vector<std::string> typed;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"ignoreboth",
       "HISTCONTROL=ignoreboth\n",
       {"echo a", "echo a", " echo b", "echo c"},
       {"echo a", "echo c"}},
      {"erasedups",
       "HISTCONTROL=erasedups\n",
       {"echo a", "echo b", "echo a"},
       {"echo b", "echo a"}},
      {"HISTIGNORE with the previous line",
       "HISTIGNORE='echo hid*:&'\n",
       {"echo x", "echo x", "echo hidden", "echo y"},
       {"echo x", "echo y"}},
      {"settings changed at the prompt",
       "",
       {"HISTCONTROL=ignorespace", " echo b", "echo c"},
       {"HISTCONTROL=ignorespace", "echo c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFixture shell("/bin/bash");
    write_file(shell.home.path() / ".bashrc", c.bashrc);
    shell.open();
    for (const auto& line : c.typed) {
      auto ran = shell.run(line);
      EXPECT_EQ(ran.line, line);
      EXPECT_EQ(ran.code, 0);
    }
    auto listing = shell.run("HISTTIMEFORMAT= history").output;
    std::vector<std::string> entries;
    std::istringstream in(listing);
    // Each entry: its number, a mark column and a space, then the line as kept.
    for (std::string entry; std::getline(in, entry);) {
      auto digits = entry.find_first_not_of(' ');
      auto after = entry.find_first_not_of("0123456789", digits);
      if (after != entry.npos && after > digits) entries.push_back(entry.substr(after + 2));
    }
    auto wanted = c.kept;
    wanted.emplace_back("HISTTIMEFORMAT= history");
    EXPECT_EQ(entries, wanted) << listing;
  }
}

TEST(Zsh, TheUsersFolderFromZshenvIsHonoured) {
  ShellFixture shell("/usr/bin/zsh");
  auto mine = shell.home.path() / "zdot";
  write_file(shell.home.path() / ".zshenv", "ZDOTDIR=" + sh_quote(mine.string()) + "\n");
  write_file(mine / ".zshrc", "USER_RC=loaded\n");
  shell.open();
  EXPECT_EQ(shell.run("echo \"$USER_RC $ZDOTDIR\"").output, "loaded " + mine.string() + "\n");
}

}  // namespace
}  // namespace tevask::term
