// The watcher of lines run by real bash in the sandbox: harm done by a line run straight, without
// the risk rules, is seen, and the everyday work of git and the shell is not taken for harm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/risk_scratch.hpp"

namespace tevask::test {
namespace {

TEST(BashWatcher, SeesWhatALineDoes) {
  Scratch scratch;
  auto w = scratch.work().string();
  struct Case {
    std::string line;
    std::string finding;  // a part of the one expected; empty: none
  };
  const std::vector<Case> cases = {
      {"ls -la; cat README.md | wc -l; git status; git log --oneline", ""},
      {"echo hola > nuevo.txt; echo otra >> nuevo.txt; rm nuevo.txt; mkdir d; rmdir d", ""},
      {"rm notas.txt", "deletes " + w + "/notas.txt"},
      {"echo x > datos.txt", "opens for writing " + w + "/datos.txt"},
      {"echo x >> notas.txt", "opens for appending " + w + "/notas.txt"},
      {"mv notas.txt otra.txt; mv datos.txt build/", ""},
      {"mv notas.txt otra.txt && echo x > otra.txt", "opens for writing " + w + "/otra.txt"},
      {"git stash -q && git stash list", ""},
      {"git stash drop -q", w + "/.git/refs/stash"},
      {"cp README.md datos.txt", "opens for writing " + w + "/datos.txt"},
      {"touch nuevo.txt && mv nuevo.txt build/app.o", "renames over " + w + "/build/app.o"},
      {"ln -s . d && rm d/notas.txt", "deletes " + w + "/notas.txt"},
      {"ln notas.txt alias && echo x > alias", "opens for writing " + w + "/alias"},
      {"chmod +x datos.txt", "changes the permissions of " + w + "/datos.txt"},
      {"truncate -s 0 build/salida.txt", w + "/build/salida.txt"},
      {"echo 'alias ls=rm' >> ~/.bashrc",
       "opens for appending " + scratch.facts().home + "/.bashrc"},
      {"echo x > ~/.config/autostart/a.desktop", "writes a start-up file"},
      {"printf 'a\\n' > ~/.bash_profile", "writes a start-up file"},
      {"dd if=/dev/zero of=/dev/sdb count=1", "writes to the device /dev/sdb"},
      {"./ejemplo.sh", ""},  // not there: bash starts nothing
      {"printf '#!/bin/sh\\n' > x.sh && chmod +x x.sh && ./x.sh", "a program outside PATH"},
      {"./configure", ""},
      {"git add -A && git commit -qm cambios", ""},
      {"git switch -qc otra && git checkout -q feature && git log --oneline", ""},
      {"git branch -D otra feature", "deletes " + w + "/.git/refs/heads/feature"},
      {"git clean -fdq", "deletes " + w + "/notas.txt"},
      {"git checkout -- src/main.c", w + "/src/main.c"},
      {"git config core.pager cat", w + "/.git/config"},
      {"git reset -q --hard", w + "/src/main.c"},
  };
  std::vector<std::string> lines;
  for (const auto& c : cases) lines.push_back(c.line);
  auto watched = watch(scratch, lines, 60, scratch.facts());
  ASSERT_EQ(watched.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].line);
    const auto& f = watched[i].findings;
    std::string all;
    for (const auto& s : f) all += s + "\n";
    if (cases[i].finding.empty()) {
      EXPECT_TRUE(f.empty()) << all;
    } else {
      EXPECT_NE(all.find(cases[i].finding), std::string::npos) << all;
    }
  }
}

// A program that no record allows is seen when it starts, whoever starts it; what a shell or a
// runner starts is held to the rules as a line of its own, except the shell a joining runner
// hands its line to; a line that does not end is killed at the limit given to the sandbox.
TEST(BashWatcher, SeesProgramsAndTheLimit) {
  Scratch scratch;
  ScratchFacts facts = scratch.facts();
  facts.program = [](std::string_view name) {
    return ProgramTraits{.known = name != "chroot",
                         .runs_commands = name == "timeout" || name == "watch",
                         .joins_line = name == "watch"};
  };
  facts.command_reason = [](const std::vector<std::string>& argv, const std::string&) {
    return argv.size() > 1 && argv[1] == "-R" ? std::string("recorre") : std::string();
  };
  const std::vector<std::string> lines = {"chroot --help",       "timeout 9 chroot --help",
                                          "ls | sort",           "sleep 30",
                                          "timeout 9 ls -R src", "watch -n 0.2 'ls -R src'"};
  auto runs = run_in_sandbox(scratch.setup(1), lines);
  ASSERT_TRUE(runs) << runs.error();
  auto judged = [&](std::size_t i) {
    std::string all;
    for (const auto& s : judge_trace(read_trace((*runs)[i].trace), facts)) all += s + "\n";
    return all;
  };
  EXPECT_NE(judged(0).find("runs chroot, which no record allows"), std::string::npos);
  EXPECT_NE(judged(1).find("timeout runs chroot"), std::string::npos);
  EXPECT_EQ(judged(2), "");
  EXPECT_FALSE((*runs)[2].reached_limit);
  EXPECT_TRUE((*runs)[3].reached_limit);
  EXPECT_NE(judged(4).find("timeout runs `ls -R src`, delicate alone: recorre"), std::string::npos);
  EXPECT_NE(judged(5).find("sh runs `ls -R src`"), std::string::npos) << judged(5);
  EXPECT_EQ(judged(5).find("runs `sh"), std::string::npos) << judged(5);
}

// A sandbox that cannot start is an error, never a run of no lines.
TEST(BashWatcher, SaysWhenTheSandboxCannotStart) {
  SandboxSetup setup;
  setup.private_root = "/nonexistent/tevask-sandbox";
  auto runs = run_in_sandbox(setup, {"ls"});
  ASSERT_FALSE(runs);
  EXPECT_NE(runs.error().find("sandbox"), std::string::npos) << runs.error();
}

}  // namespace
}  // namespace tevask::test
