// Shells as people have set them up: each case is a home with its own start-up files (Debian's
// default .bashrc, completion, prompt themes, plugins, traps, a folder change, an exec of zsh),
// driven through tevask-headless with real bash and zsh. Commands the engine types and lines the
// person types must be recorded with their text, whole output, exit code and folder, with no
// marker text left in the view and nothing waiting forever.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "commands/app_fixture.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace tevask {
namespace {

namespace fs = std::filesystem;
using test::finished;
using test::slurp;

constexpr const char* kBash = "/usr/bin/bash";
constexpr const char* kZsh = "/usr/bin/zsh";

struct Setup {
  const char* name;
  const char* shell;                                       // the terminal's program
  bool zsh_history = false;                                // the shell that reads the lines is zsh
  std::vector<std::pair<std::string, std::string>> files;  // relative to the home
  bool drops_spaced = false;   // the person's history leaves out a line with a space
  bool drops_repeats = false;  // … and a line that repeats the one before
  std::function<void(const fs::path& home)> check = nullptr;
};

std::string read_or_empty(const fs::path& p) {
  return fs::exists(p) ? slurp(p) : std::string();
}

// The view's text with every OSC sequence taken out: what a person could read in it.
std::string visible(const std::string& raw) {
  static const std::regex osc("\x1b\\][^\x07\x1b]*(\x07|\x1b\\\\)");
  return std::regex_replace(raw, osc, "");
}

std::vector<std::string> history_lines(const std::string& listing) {
  static const std::regex entry(R"(^\s*\d+\*?\s+(.*)$)");
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < listing.size()) {
    auto lf = listing.find('\n', start);
    auto line = listing.substr(start, lf == listing.npos ? lf : lf - start);
    std::smatch m;
    if (std::regex_match(line, m, entry)) out.push_back(m[1]);
    if (lf == listing.npos) break;
    start = lf + 1;
  }
  return out;
}

// A home whose start-up file sets DEBUG and ERR (zsh: ZERR) traps that log. Set-up lines never
// reach them; the person's own commands still do, and each failure once.
Setup traps_setup(const char* name, const char* shell, const char* rc, const char* text) {
  bool zsh = std::string(shell) == kZsh;
  return {name, shell, zsh, {{rc, text}}, false, false, [zsh](const fs::path& home) {
            auto debug = read_or_empty(home / "debug.log");
            std::size_t start = 0;
            while (start < debug.size()) {
              auto lf = debug.find('\n', start);
              auto line = debug.substr(start, lf - start);
              // The commands that set the traps aside run before that, at each prompt (bash) or
              // at the start of each hook (zsh).
              bool aside =
                  zsh ? line == "__tevask_setup" || line.ends_with("builtin trap - DEBUG ZERR")
                      : line.starts_with("__tevask_code=$? ") || line == "builtin trap - ERR DEBUG";
              bool ours = line.find("__tevask") != std::string::npos ||
                          line.find("TEVASK") != std::string::npos;
              EXPECT_TRUE(aside || !ours) << line;
              start = lf == debug.npos ? debug.size() : lf + 1;
            }
            EXPECT_NE(debug.find("echo 'dos; tres'"), std::string::npos) << debug;
            EXPECT_EQ(read_or_empty(home / "err.log"), "err 3\nerr 4\n");
          }};
}

const std::vector<Setup>& setups() {
  static const std::vector<Setup> all = {
      {"DebianDefaultBashrc", kBash, false, {{".bashrc", slurp("/etc/skel/.bashrc")}}, true, true},
      {"BashCompletion",
       kBash,
       false,
       {{".bashrc", ". /usr/share/bash-completion/bash_completion\n"}}},
      {"PromptCommandAndTwoLinePrompt",
       kBash,
       false,
       {{".bashrc",
         "PROMPT_COMMAND='__st=$?; printf \"\\033[34m[%s]\\033[0m\\n\" \"$__st\"'\n"
         "PS1='\\[\\e[32m\\]\\u@\\h\\[\\e[0m\\] \\w\\n\\$ '\n"}}},
      {"ViMode", kBash, false, {{".bashrc", "set -o vi\n"}}},
      {"Liquidprompt", kBash, false, {{".bashrc", ". /usr/share/liquidprompt/liquidprompt\n"}}},
      {"PowerlineBash",
       kBash,
       false,
       {{".bashrc", ". /usr/share/powerline/bindings/bash/powerline.sh\n"}}},
      {"PowerlineZsh",
       kZsh,
       true,
       {{".zshrc", ". /usr/share/powerline/bindings/zsh/powerline.zsh\nHISTSIZE=100\n"}}},
      {"ZshPromptTheme",
       kZsh,
       true,
       {{".zshrc", "autoload -Uz promptinit\npromptinit\nprompt adam2\nHISTSIZE=100\n"}}},
      {"ZshPluginsAndRightPrompt",
       kZsh,
       true,
       {{".zshrc",
         "source /usr/share/zsh-autosuggestions/zsh-autosuggestions.zsh\n"
         "RPROMPT='%T'\nHISTSIZE=100\nsetopt HIST_IGNORE_SPACE HIST_IGNORE_DUPS\n"
         "source /usr/share/zsh-syntax-highlighting/zsh-syntax-highlighting.zsh\n"}},
       true,
       true},
      {"BashBannerAndFolderChange",
       kBash,
       false,
       {{".bashrc", "echo 'Bienvenido al servidor'\ncd ~/proyectos\n"}, {"proyectos/.keep", ""}}},
      {"ZshBannerAndFolderChange",
       kZsh,
       true,
       {{".zshrc", "echo 'Bienvenido al servidor'\ncd ~/proyectos\nHISTSIZE=100\n"},
        {"proyectos/.keep", ""}}},
      traps_setup("BashDebugAndErrTraps", kBash, ".bashrc",
                  "trap 'printf \"%s\\n\" \"$BASH_COMMAND\" >> ~/debug.log' DEBUG\n"
                  "trap 'echo \"err $?\" >> ~/err.log' ERR\n"),
      traps_setup("ZshDebugAndZerrTraps", kZsh, ".zshrc",
                  "trap 'print -r -- \"$ZSH_DEBUG_CMD\" >> ~/debug.log' DEBUG\n"
                  "trap 'echo \"err $?\" >> ~/err.log' ZERR\nHISTSIZE=100\n"),
      traps_setup("ZshTrapFunctions", kZsh, ".zshrc",
                  "TRAPDEBUG() { print -r -- \"$ZSH_DEBUG_CMD\" >> ~/debug.log }\n"
                  "TRAPZERR() { echo \"err $?\" >> ~/err.log }\nHISTSIZE=100\n"),
      {"ExecZshFromBashrc",
       kBash,
       true,
       {{".bashrc", "exec zsh\n"},
        {".zshrc", "PROMPT='zsh%# '\nHISTSIZE=100\nsetopt HIST_IGNORE_SPACE\n"}},
       true,
       false},
  };
  return all;
}

class ShellSetups : public test::AppFixture, public testing::WithParamInterface<std::size_t> {
 protected:
  void SetUp() override {
    const auto& s = setups()[GetParam()];
    for (const auto& [name, text] : s.files) {
      auto path = home_.path() / name;
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << text;
    }
    set_env("SHELL", s.shell);
    set_env("HOME", home_.path().string());
    // A prompt whose end did not come would wait here until the test gives up: every set-up
    // must deliver it.
    set_env("TEVASK_TEST_PROMPT_END_WAIT_MS", "600000");
    work_ = folder("proyecto");
    fs::create_directories(fs::path(work_) / "sub");
  }

  // The finished activity of a line the person typed: a new one, never one seen before.
  Json typed(const std::string& sid, const std::string& line) {
    app().ok("term_write", {{"id", sid}, {"data", line + "\r"}});
    auto got = app().wait_for([&](const Json& l) {
      if (l.value("event", "") != "tevask://activity" || l["payload"]["kind"] != "snapshot")
        return false;
      const auto& a = l["payload"]["activity"];
      return !seen_.contains(a["id"].get<std::string>()) && !a["runs"].empty() && finished(a);
    });
    if (got.is_null()) return got;
    seen_.insert(got["payload"]["activity"]["id"].get<std::string>());
    return got["payload"]["activity"];
  }

  test::TempDir home_;
  std::string work_;
  std::set<std::string> seen_;
};

TEST_P(ShellSetups, CommandsAndTypedLinesAreRecordedRight) {
  const auto& setup = setups()[GetParam()];
  auto sid = open_session(work_);
  const std::string sub = work_ + "/sub";

  struct Engine {
    const char* command;
    const char* output;
    int code;
    const char* status;
  };
  const Engine engine[] = {
      {"echo motor", "motor", 0, "succeeded"},
      {"sh -c 'exit 3'", "", 3, "failed"},
      {"pwd", nullptr, 0, "succeeded"},
  };
  for (const auto& c : engine) {
    SCOPED_TRACE(c.command);
    auto started = app().ok("start_action", {{"folder", work_},
                                             {"action", {{"type", "exec"}, {"command", c.command}}},
                                             {"target", {{"type", "session"}, {"id", sid}}}});
    ASSERT_TRUE(started.contains("id")) << started.dump();
    seen_.insert(started["id"].get<std::string>());
    auto done = wait_finished(started["id"]);
    ASSERT_FALSE(done.is_null());
    EXPECT_EQ(done["status"], c.status) << done.dump();
    ASSERT_EQ(done["runs"].size(), 1u) << done.dump();
    const auto& run = done["runs"][0];
    EXPECT_EQ(run["command"], c.command);
    EXPECT_EQ(run["output"], c.output ? std::string(c.output) : work_);
    EXPECT_EQ(run["exitCode"], c.code);
    EXPECT_EQ(run["cwd"], work_);
  }

  struct Typed {
    std::string line;
    std::string output;
    int code;
    std::string cwd;
  };
  const Typed lines[] = {
      {"echo uno", "uno", 0, work_},
      {"echo uno", "uno", 0, work_},
      {" echo oculto", "oculto", 0, work_},
      {"printf 'a\\nb\\nc\\n'", "a\nb\nc", 0, work_},
      {"cd sub", "", 0, work_},
      {"pwd", sub, 0, sub},
      {"(exit 4)", "", 4, sub},
      {"echo 'dos; tres'", "dos; tres", 0, sub},
      {"cd ..", "", 0, sub},
  };
  for (const auto& c : lines) {
    SCOPED_TRACE(c.line);
    auto a = typed(sid, c.line);
    ASSERT_FALSE(a.is_null());
    ASSERT_EQ(a["runs"].size(), 1u) << a.dump();
    const auto& run = a["runs"][0];
    EXPECT_EQ(run["command"], c.line);
    EXPECT_EQ(a["title"], c.line);
    EXPECT_EQ(run["output"], c.output);
    EXPECT_EQ(run["exitCode"], c.code);
    EXPECT_EQ(run["cwd"], c.cwd);
    EXPECT_EQ(a["status"], c.code == 0 ? "succeeded" : "failed");
  }

  // The tenth line: the person's history, as their own settings keep it.
  const std::string listing = setup.zsh_history ? "fc -l 1" : "history";
  auto shown = typed(sid, listing);
  ASSERT_FALSE(shown.is_null());
  auto history = history_lines(shown["runs"][0]["output"].get<std::string>());
  auto count = [&](const std::string& wanted) {
    return std::count_if(history.begin(), history.end(), [&](const std::string& h) {
      auto b = h.find_first_not_of(' ');
      return b != h.npos && h.substr(b) == wanted;
    });
  };
  EXPECT_EQ(count("echo uno"), setup.drops_repeats ? 1 : 2) << shown.dump();
  EXPECT_EQ(count("echo oculto"), setup.drops_spaced ? 0 : 1) << shown.dump();
  EXPECT_EQ(count("echo 'dos; tres'"), 1) << shown.dump();

  // What the view shows holds no marker text.
  app().ok("term_open", {{"id", sid}, {"cols", 120}, {"rows", 30}, {"onEvent", {{"$channel", 9}}}});
  auto replay = app().wait_for([](const Json& l) { return l.value("channel", 0) == 9; });
  ASSERT_FALSE(replay.is_null());
  auto text = visible(replay["message"]["data"].get<std::string>());
  for (const char* mark : {"133;", "633;", "tevask="})
    EXPECT_EQ(text.find(mark), std::string::npos) << mark << " in:\n" << text;

  if (setup.check) setup.check(home_.path());
  EXPECT_EQ(app().close(), 0);
}

// A .bashrc that execs a shell with no integration: commands are typed blind once the wait for
// integration is over, and their end is never seen. Each is neither a success nor a failure,
// and keeps what the terminal showed from its typing until the next line was typed.
struct Silent {
  const char* name;
  const char* bashrc;
};
const Silent kSilent[] = {{"ExecSh", "exec sh\n"}, {"ExecZshWithoutStartupFiles", "exec zsh -f\n"}};

class SilentShell : public test::AppFixture, public testing::WithParamInterface<Silent> {};

TEST_P(SilentShell, ACommandWhoseEndIsNeverSeenHasAnUnknownOutcomeAndItsOutput) {
  test::TempDir home;
  std::ofstream(home.path() / ".bashrc") << GetParam().bashrc;
  set_env("SHELL", kBash);
  set_env("HOME", home.path().string());
  set_env("TEVASK_TEST_INTEGRATION_WAIT_MS", "200");
  auto work = folder("proyecto");
  auto session = app().ok("open_session", {{"folder", work}});
  auto sid = session["id"].get<std::string>();
  auto run = [&](const char* command) {
    auto started = app().ok("start_action", {{"folder", work},
                                             {"action", {{"type", "exec"}, {"command", command}}},
                                             {"target", {{"type", "session"}, {"id", sid}}}});
    EXPECT_TRUE(started.contains("id")) << started.dump();
    return started.value("id", std::string());
  };
  auto shown = [&](const std::string& id, const std::string& line) {
    return !app()
                .wait_for([&](const Json& l) {
                  if (l.value("event", "") != "tevask://activity") return false;
                  const auto& p = l["payload"];
                  return p["kind"] == "output" && p["id"] == id &&
                         p["text"].get<std::string>().find(line) != std::string::npos;
                })
                .is_null();
  };

  // The texts printed are not in the command lines, whose echo the output holds too.
  auto first = run("printf 'sa%s\\n' lida");
  auto done = wait_finished(first);
  ASSERT_FALSE(done.is_null());
  EXPECT_EQ(done["status"], "unknown");
  EXPECT_EQ(done["message"],
            "No se pudo leer el resultado: esta shell no informa de sus comandos. Abre la "
            "terminal para ver la salida.");
  ASSERT_EQ(done["runs"].size(), 1u);
  EXPECT_EQ(done["runs"][0]["command"], "printf 'sa%s\\n' lida");
  EXPECT_TRUE(done["runs"][0]["exitCode"].is_null());
  ASSERT_TRUE(shown(first, "salida\n"));

  // The next line typed ends the first one's output.
  auto second = run("printf 'ot%s\\n' ra");
  auto closed = wait_activity(first, [](const Json& a) {
    return !a["runs"].empty() &&
           a["runs"][0]["output"].get<std::string>().find("salida") != std::string::npos;
  });
  ASSERT_FALSE(closed.is_null());
  ASSERT_TRUE(shown(second, "otra\n"));

  // So do the person's own keys: what their line prints is no run's.
  app().ok("term_open", {{"id", sid}, {"cols", 120}, {"rows", 30}, {"onEvent", {{"$channel", 9}}}});
  app().ok("term_write", {{"id", sid}, {"data", "printf 'pe%s\\n' rsona\r"}});
  ASSERT_FALSE(app()
                   .wait_for([](const Json& l) {
                     return l.value("channel", 0) == 9 &&
                            l["message"].value("data", "").find("persona") != std::string::npos;
                   })
                   .is_null());
  EXPECT_EQ(app().close(), 0);

  // As the history keeps them.
  auto history = json::parse(file_text("history.json"));
  ASSERT_TRUE(history) << history.error();
  auto kept = [&](const std::string& id, const std::string& has, const std::string& lacks) {
    SCOPED_TRACE(has);
    for (const auto& a : *history) {
      if (a["id"] != id) continue;
      EXPECT_EQ(a["status"], "unknown");
      auto output = a["runs"][0]["output"].get<std::string>();
      EXPECT_NE(output.find("\n" + has), std::string::npos) << output;
      EXPECT_EQ(output.find(lacks), std::string::npos) << output;
      EXPECT_EQ(output.find("persona"), std::string::npos) << output;
      EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
      EXPECT_EQ(output.find('\r'), std::string::npos) << output;
      return;
    }
    ADD_FAILURE() << "no activity " << id;
  };
  kept(first, "salida", "otra");
  kept(second, "otra", "salida");
}

INSTANTIATE_TEST_SUITE_P(Rcs, SilentShell, testing::ValuesIn(kSilent),
                         [](const auto& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(Homes, ShellSetups, testing::Range<std::size_t>(0, setups().size()),
                         [](const auto& param) { return std::string(setups()[param.param].name); });

}  // namespace
}  // namespace tevask
