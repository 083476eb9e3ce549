#include "host/proc_tree.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tevask::host {
namespace {

// The fields after the name, as the kernel writes them: state, ppid, pgrp, session, … with the
// start time as the 22nd field of the line.
std::string stat_line(std::string_view name) {
  return "4242 (" + std::string(name) +
         ") S 17 4242 99 34816 4242 4194560 1 0 0 0 0 0 0 0 20 0 1 0 123456 1 2 3\n";
}

TEST(ProcStat, TheNameMayHoldSpacesAndParentheses) {
  struct Case {
    const char* name;
    std::string text;
    bool parsed;
  };
  const Case cases[] = {
      {"a plain name", stat_line("bash"), true},
      {"spaces and parentheses in the name", stat_line("a) S 1 2 3 (b"), true},
      {"an empty name", stat_line(""), true},
      {"no closing parenthesis", "4242 (bash S 17 4242 99", false},
      {"fields cut short", "4242 (bash) S 17 4242 99 34816\n", false},
      {"a field that is not a number", "4242 (x) S 1x 4242 99 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 7\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto st = parse_stat(c.text);
    ASSERT_EQ(st.has_value(), c.parsed);
    if (!st) continue;
    EXPECT_EQ(st->ppid, 17);
    EXPECT_EQ(st->session, 99);
    EXPECT_EQ(st->start, 123456u);
  }
}

}  // namespace
}  // namespace tevask::host
