// Fixture repositories made with the real git, isolated from the user's own configuration.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/process.hpp"
#include "support/temp_dir.hpp"

namespace tevask::test {

// Keeps every git of the test process, ours included, off the user's and the system's
// configuration. Each test runs in a process of its own, so this does not leak.
inline void isolate_git_config() {
  ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
}

// Runs a shell command line in `dir` (fixture setup only); a failure fails the test.
inline std::string sh(const std::filesystem::path& dir, const std::string& line) {
  host::ChildSpec child;
  child.program = "/bin/sh";
  child.args = {"-c", line};
  child.cwd = dir.string();
  child.env = {{"GIT_AUTHOR_NAME", "Prueba"},      {"GIT_AUTHOR_EMAIL", "prueba@example.com"},
               {"GIT_COMMITTER_NAME", "Prueba"},   {"GIT_COMMITTER_EMAIL", "prueba@example.com"},
               {"GIT_CONFIG_GLOBAL", "/dev/null"}, {"GIT_CONFIG_NOSYSTEM", "1"}};
  auto out = host::run_child(child, {.timeout = std::chrono::seconds(120)});
  EXPECT_TRUE(out) << line;
  if (!out) return {};
  EXPECT_EQ(host::exit_code(out->status), 0) << line << "\n" << out->err;
  return out->out;
}

inline void put(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// A repository with one commit holding `a.txt`, on the branch "main".
inline std::filesystem::path committed_repo(const TempDir& tmp, const std::string& name = "repo") {
  auto repo = tmp.path() / name;
  std::filesystem::create_directories(repo);
  sh(repo,
     "git init -q -b main . && printf 'uno\\n' > a.txt && git add a.txt && "
     "git commit -q -m inicio");
  return repo;
}

}  // namespace tevask::test
