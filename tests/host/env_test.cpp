#include "host/env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "host/process.hpp"

namespace tevask::host {
namespace {

using Entries = std::vector<std::string>;

TEST(Environment, OneValuePerNameSetInPlace) {
  // A name given twice keeps its first value, as getenv reports it; entries without a name go.
  Environment env({"A=1", "B=2", "A=3", "junk", "=x", "C="});
  EXPECT_EQ(env.entries(), (Entries{"A=1", "B=2", "C="}));
  env.set("A", "x");
  env.set("D", "y");
  env.unset("B");
  EXPECT_EQ(env.entries(), (Entries{"A=x", "C=", "D=y"}));
  EXPECT_EQ(env.value("A"), "x");
  EXPECT_EQ(env.value("C"), "");
  EXPECT_EQ(env.get("B"), nullptr);
  // A name that is the start of another one is not that one.
  env.set("AB", "z");
  EXPECT_EQ(env.value("A"), "x");
  EXPECT_EQ(*env.get("AB"), "AB=z");
}

// Hidden children and terminals are built from the same environment: the process's own with
// the caller's settings over it.
TEST(Environment, ChildrenSeeTheProcessEnvironmentWithTheirSettingsOver) {
  ::setenv("TEVASK_ENV_TEST_KEPT", "kept", 1);
  ::setenv("TEVASK_ENV_TEST_OVER", "old", 1);
  EXPECT_EQ(Environment::current().value("TEVASK_ENV_TEST_KEPT"), "kept");
  ChildSpec child;
  child.program = "/bin/sh";
  child.args = {"-c",
                "printf '%s|%s|%s' \"$TEVASK_ENV_TEST_KEPT\" \"$TEVASK_ENV_TEST_OVER\" "
                "\"$TEVASK_ENV_TEST_NEW\"; env | grep -c '^TEVASK_ENV_TEST_OVER='"};
  child.env = {{"TEVASK_ENV_TEST_OVER", "new"}, {"TEVASK_ENV_TEST_NEW", "added"}};
  auto ran = run_child(child);
  ::unsetenv("TEVASK_ENV_TEST_KEPT");
  ::unsetenv("TEVASK_ENV_TEST_OVER");
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->out, "kept|new|added1\n");
}

}  // namespace
}  // namespace tevask::host
