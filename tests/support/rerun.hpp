// Runs the current test again in a child process, inside a wrapper such as a private D-Bus
// session, so a test can reach a real desktop service without touching the user's own.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/process.hpp"
#include "support/temp_dir.hpp"

namespace tevask::test {

// Set in the child to the mode it was asked to run in.
inline constexpr const char* kRerunMode = "TEVASK_KEYRING_SESSION";
// A wrapper that exits with this could not start its service: the test is skipped.
inline constexpr int kNoService = 77;

// Runs this test binary again with the mode set, through `wrapper` (program and arguments),
// with HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR inside `home`.
inline host::ChildOutput run_again(const std::string& mode, std::vector<std::string> wrapper,
                                   const TempDir& home) {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  host::ChildSpec child;
  child.program = wrapper.front();
  child.args.assign(wrapper.begin() + 1, wrapper.end());
  child.args.push_back(std::filesystem::read_symlink("/proc/self/exe").string());
  child.args.push_back(fmt::format("--gtest_filter={}.{}", info->test_suite_name(), info->name()));
  auto runtime = home.path() / "run";
  std::filesystem::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  child.env = {{kRerunMode, mode},
               {"HOME", home.path().string()},
               {"XDG_DATA_HOME", (home.path() / "data").string()},
               {"XDG_RUNTIME_DIR", runtime.string()}};
  auto out = host::run_child(child, {.timeout = std::chrono::seconds(60)});
  EXPECT_TRUE(out) << (out ? "" : out.error());
  return out ? *out : host::ChildOutput{host::NormalExit{-1}, "", "", false};
}

// The wrapper for a private Secret Service: a D-Bus session with its own unlocked keyring.
inline std::vector<std::string> private_keyring_wrapper(const std::string& session) {
  return {session,
          "--",
          "sh",
          "-c",
          fmt::format("echo -n PASS | gnome-keyring-daemon --unlock --components=secrets "
                      ">/dev/null || exit {}; exec \"$@\"",
                      kNoService),
          "sh"};
}

inline void expect_child_passed(const host::ChildOutput& out) {
  // Only a service that cannot be started at all is a reason to skip.
  if (host::exit_code(out.status) == kNoService ||
      out.out.find("[==========]") == std::string::npos)
    GTEST_SKIP() << "no private service could be started here: " << out.err;
  EXPECT_EQ(host::exit_code(out.status), 0) << out.out << out.err;
}

}  // namespace tevask::test
