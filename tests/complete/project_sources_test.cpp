/*
 * Checks the completion sources that read a project's or user's own files: package.json,
 * node_modules, SSH files, Makefiles and recent folders, plus a few fixed lists. Each test that
 * needs files writes them into a temporary folder, calls one source and compares labels, with
 * inserted text, details or scores where they matter. Names taken from files can hold shell
 * syntax, so several cases check that they are inserted as one quoted word. Broken or unsuitable
 * files must count as having no content instead of failing.
 */
#include "complete/project_sources.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/bash_reads.hpp"
#include "support/git_repo.hpp"
#include "support/temp_dir.hpp"

namespace tevask::complete {
namespace {

namespace fs = std::filesystem;
using test::put;

std::vector<std::string> labels(const std::vector<CompletionItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.label);
  return out;
}

// Points HOME at a test folder for the lifetime of the object and puts the earlier state back
// afterwards.
class HomeAt {
 public:
  explicit HomeAt(const fs::path& home) {
    // The value is copied because the pointer from getenv may no longer be valid after setenv.
    if (const char* old = std::getenv("HOME")) old_ = old;
    ::setenv("HOME", home.c_str(), 1);
  }
  ~HomeAt() { old_ ? ::setenv("HOME", old_->c_str(), 1) : ::unsetenv("HOME"); }

 private:
  // Stays empty when HOME was not set, so the destructor removes the variable instead of leaving
  // an empty one.
  std::optional<std::string> old_;
};

TEST(ProjectSources, PackageJsonDependenciesAndScripts) {
  test::TempDir tmp;
  put(tmp.path() / "package.json",
      R"({"dependencies": {"react": "^18.2.0", "a;rm -rf ~": "1"},
          "devDependencies": {"vite": {"version": "5"}},
          "optionalDependencies": {"react": "*"}})");
  fs::create_directories(tmp.path() / "app" / "sub");
  // Lies below the starting folder and must not be read: the search goes from "app" upwards.
  put(tmp.path() / "app" / "sub" / "package.json", R"({"dependencies": {"never": "1"}})");
  auto items = package_items(tmp.path() / "app", false);  // the parent's package.json
  ASSERT_EQ(items.size(), 4u);
  // "react" appears twice because the sections are joined in order without removing duplicates.
  EXPECT_EQ(labels(items), (std::vector<std::string>{"react", "a;rm -rf ~", "vite", "react"}));
  EXPECT_EQ(items[0].detail, "^18.2.0");
  EXPECT_EQ(items[0].kind, "package");
  EXPECT_EQ(items[1].insert, "'a;rm -rf ~'");  // a name from a file is one quoted word
  // The version of "vite" is an object and not a string, so there is no detail to show.
  EXPECT_EQ(items[2].detail, std::nullopt);

  put(tmp.path() / "package.json", "{not json");
  EXPECT_TRUE(package_items(tmp.path(), false).empty());
  // Valid JSON, but the top level is an array, so there are no dependency sections to read.
  put(tmp.path() / "package.json", "[1, 2]");
  EXPECT_TRUE(package_items(tmp.path(), false).empty());

  auto scripts = script_items({"build", "test:unit", "x$(id)"}, false);
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0].detail, "Script");
  EXPECT_EQ(scripts[1].insert, "test:unit");
  EXPECT_EQ(scripts[2].insert, "'x$(id)'");
  EXPECT_EQ(test::bash_reads(scripts[2].insert), std::vector<std::string>{"x$(id)"});
}

TEST(ProjectSources, NodeProgramsOnceEach) {
  test::TempDir tmp;
  put(tmp.path() / "package.json", "{}");
  auto bin = tmp.path() / "node_modules" / ".bin";
  // The three tsc files are one program with its Windows wrappers and give one entry. ".CMD" in
  // capitals is not taken off, so "Vite.CMD" keeps its full name.
  for (auto name : {"tsc", "tsc.cmd", "tsc.ps1", "Vite.CMD", "odd name"}) put(bin / name, "");
  auto items = node_bin_programs(tmp.path(), false);
  EXPECT_EQ(labels(items), (std::vector<std::string>{"Vite.CMD", "odd name", "tsc"}));
  EXPECT_EQ(items[0].detail, "node_modules");
  EXPECT_EQ(items[1].insert, "'odd name'");
  test::TempDir none;
  EXPECT_TRUE(node_bin_programs(none.path(), false).empty());
}

TEST(ProjectSources, SshHostsFromConfigAndKnownHosts) {
  test::TempDir home;
  HomeAt at(home.path());
  // The keyword counts in any case, and one line may name several hosts. Entries with "*", "?" or
  // "!" are patterns and not hosts, so they are left out, as is the HostName address.
  put(home.path() / ".ssh" / "config",
      "Host web1 web2 *.corp !bad\n  HostName 10.0.0.5\nhost db?x $(id)\n");
  // "[buildhost]:2222" loses its brackets and port, and the comma separates two hosts. Hashed,
  // commented and "@" lines are skipped, and web1 is not repeated since the config already gave
  // it.
  put(home.path() / ".ssh" / "known_hosts",
      "[buildhost]:2222,10.1.1.9 ssh-ed25519 AAAA\n"
      "|1|hashed= ssh-rsa AAAA\n# a comment\n@revoked bad ssh-rsa AAAA\nweb1 ssh-rsa AAAA\n");
  auto items = ssh_hosts(false);
  EXPECT_EQ(labels(items),
            (std::vector<std::string>{"web1", "web2", "$(id)", "buildhost", "10.1.1.9"}));
  EXPECT_EQ(items[2].insert, "'$(id)'");
  EXPECT_EQ(items[0].kind, "host");

  // The explicit length keeps the bytes from the inner NUL onwards, which a plain C string would
  // cut off.
  put(home.path() / ".ssh" / "known_hosts", std::string("\xff\xfe garbage \0\x01", 14));
  put(home.path() / ".ssh" / "config", "");
  EXPECT_TRUE(ssh_hosts(false).empty());
}

TEST(ProjectSources, MakeTargetsOfTheFirstReadableMakefile) {
  test::TempDir tmp;
  // Just two names survive: assignments, special and pattern targets, lines with two targets,
  // comments and indented lines are all left out, and the repeated "build" counts once.
  put(tmp.path() / "Makefile",
      "build: deps\n\tcc -o x\nCC := gcc\n.PHONY: build\nbuild: other\na b: c\n"
      "# test: no\nsrc/out.o: x\nX=1: y\n%.o: %.c\n  indented: no\n");
  EXPECT_EQ(labels(make_targets(tmp.path())), (std::vector<std::string>{"build", "src/out.o"}));
  fs::remove(tmp.path() / "Makefile");
  put(tmp.path() / "GNUmakefile", "gnu:\n");
  EXPECT_EQ(labels(make_targets(tmp.path())), (std::vector<std::string>{"gnu"}));
  put(tmp.path() / "Makefile", "bad\xff: x\n");  // not UTF-8: the next one is read
  EXPECT_EQ(labels(make_targets(tmp.path())), (std::vector<std::string>{"gnu"}));
}

TEST(ProjectSources, RecentFoldersApartFromTheWorkingFolder) {
  test::TempDir tmp;
  for (auto dir : {"work/api", "work/here/child", "other/apx"})
    fs::create_directories(tmp.path() / dir);
  CompletionContext context;
  context.working_folder = (tmp.path() / "work" / "here").string();
  auto at = [&](const char* p) { return (tmp.path() / p).string(); };
  // Of these only "api" and "apx" match "ap"; both exist and lie outside the working folder.
  context.recent_dirs = {at("work/here/"), at("work/here/child"), at("deleted"),
                         at("work/api"),   at("other/apx"),       "/"};
  auto items = recent_folders(context, "ap", std::nullopt);
  ASSERT_EQ(items.size(), 2u);
  // "api" is a prefix match of three characters, 400 - 3 = 397, and a recent folder is placed 30
  // lower.
  EXPECT_EQ(items[0].score, 397 - 30);
  EXPECT_EQ(items[0].item.label, "api");
  EXPECT_EQ(items[0].item.detail, "Reciente · " + at("work"));
  // The full path is inserted, because the bare label would not lead there from the working
  // folder.
  EXPECT_EQ(items[0].item.insert, at("work/api"));
  EXPECT_EQ(items[1].item.label, "apx");
}

TEST(ProjectSources, FixedListsAndHints) {
  EXPECT_EQ(labels(python_module_items()),
            (std::vector<std::string>{"venv", "pip", "http.server", "pytest", "json.tool"}));
  EXPECT_EQ(extension_hints("python"), (std::vector<std::string_view>{".py"}));
  // Program names are compared with case, so "Python" gets no hints.
  EXPECT_TRUE(extension_hints("Python").empty());
  EXPECT_TRUE(extension_hints("").empty());
  EXPECT_EQ(extension_hints("tar").size(), 5u);
}

TEST(ProjectSources, FilesThatAreNotSmallRegularTextCountAsMissing) {
  test::TempDir tmp;
  // One byte more than 4 MiB, or 4194304 bytes, so it is just over the limit.
  put(tmp.path() / "big", std::string((4u << 20) + 1, 'a'));
  EXPECT_FALSE(read_text_file(tmp.path() / "big"));
  EXPECT_FALSE(read_text_file(tmp.path()));
  // A plain open for reading would wait here until some writer appears, and this test never
  // provides one.
  ASSERT_EQ(::mkfifo((tmp.path() / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(read_text_file(tmp.path() / "fifo"));  // never blocks on it
  put(tmp.path() / "ok", "texto");
  EXPECT_EQ(read_text_file(tmp.path() / "ok"), "texto");
}

}  // namespace
}  // namespace tevask::complete
