/*
 * Checks a name list that is answered from memory while a background load refills it, and the two
 * loaders that fill such lists: one reads the folders of a PATH, the other asks PowerShell. A
 * load's result reaches the caller on a later call, so the first test asks, runs
 * wait_for_background and asks again. The loaders work on temporary folders and a fake pwsh, which
 * keeps the expected lists independent of the machine.
 */
#include "complete/cache.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>

#include "complete/background.hpp"
#include "support/completion_programs.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace tevask::complete {
namespace {

using namespace std::chrono_literals;

TEST(NameCache, AnswersAtOnceAndRefreshesOnceInTheBackground) {
  NameCache cache;
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> loads{0};
  auto loader = [&] {
    ++loads;
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return release; });
    return std::vector<std::string>{"git", "ls"};
  };
  EXPECT_TRUE(cached_names(cache, 60s, loader).empty());
  EXPECT_TRUE(cached_names(cache, 60s, loader).empty());  // a refresh is running: no second
  {
    // The running loader sleeps until this flag is set, so the release has to come before
    // wait_for_background or the load could not finish.
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  wait_for_background();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(cached_names(cache, 60s, loader), (std::vector<std::string>{"git", "ls"}));
  EXPECT_EQ(loads, 1);  // fresh: no refresh

  // Stale: the old list comes back while one refresh starts; an empty list counts as filled.
  EXPECT_EQ(cached_names(cache, 0s, [] { return std::vector<std::string>{}; }).size(), 2u);
  wait_for_background();
  EXPECT_TRUE(cached_names(cache, 60s, loader).empty());
  EXPECT_EQ(loads, 1);
}

void touch(const std::filesystem::path& file, mode_t mode) {
  std::ofstream(file) << "#!/bin/sh\n";
  ::chmod(file.c_str(), mode);
}

TEST(NameCache, ListsExecutableFilesOfTheAbsolutePathFolders) {
  test::TempDir tmp;
  auto a = tmp.path() / "a", b = tmp.path() / "b";
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(b / "folder.exe");
  touch(a / "git.exe", 0755);
  touch(a / "Git.cmd", 0755);
  touch(a / "node.exe", 0755);
  touch(b / "node.cmd", 0700);
  touch(b / "readme.txt", 0644);  // no execute bit
  touch(b / "tool.PS1", 0755);
  touch(b / "x", 0755);
  std::filesystem::create_symlink(a / "git.exe", b / "linked");
  std::filesystem::create_symlink(b / "missing", b / "broken");
  // The empty entry, the relative one, the repeated folder and the nonexistent one must add
  // nothing to the result.
  auto path = ":" + a.string() + ":relative:" + b.string() + ":" + a.string() + ":/nonexistent";
  // Extensions are cut before repeats go: node.exe and node.cmd give one "node", while Git and git
  // differ in case and both stay. The directory folder.exe and the dangling link are left out.
  EXPECT_EQ(list_path_executables_in(path),
            (std::vector<std::string>{"Git", "git", "linked", "node", "tool", "x"}));
}

TEST(NameCache, PowerShellCommandsAreOneWordEach) {
  test::CompletionPrograms fake;
  fake.add("pwsh",
           "[ \"$4\" = 'Get-Command -CommandType Cmdlet,Function,Alias | ForEach-Object Name' ] "
           "|| exit 3\n"
           "pwd > \"$(dirname \"$0\")/../cwd\"\n"
           "printf 'Get-ChildItem\\r\\n\\nWARNING: a banner\\n%s\\n  Set-Location  \\n' "
           "\"$(printf 'x%.0s' $(seq 81))\"");
  // Trimming removes the carriage return and the outer blanks; the empty line, the banner with
  // inner spaces and the 81-character word are dropped.
  EXPECT_EQ(list_powershell_commands(),
            (std::vector<std::string>{"Get-ChildItem", "Set-Location"}));
  EXPECT_EQ(test::slurp(fake.root() / "cwd"), fake.children().string() + "\n");
}

TEST(NameCache, NoPowerShellGivesNoCommands) {
  test::CompletionPrograms fake;  // a PATH without pwsh or powershell
  complete::set_search_path_for_tests(fake.bin().string());
  EXPECT_TRUE(list_powershell_commands().empty());
}

}  // namespace
}  // namespace tevask::complete
