// The words a real bash makes of a text typed on its command line, for tests of quoting.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/process.hpp"

namespace tevask::test {

// `line` as the arguments of printf in `bash -c`, each word ended by a NUL. History expansion
// is off in a non-interactive bash, as in the scripts the terminals run.
inline std::vector<std::string> bash_reads(const std::string& line) {
  host::ChildSpec child;
  child.program = "/bin/bash";
  child.args = {"-c", "printf '%s\\0' " + line};
  child.env = {{"HOME", "/nonexistent-home"}};
  auto out = host::run_child(child, {.timeout = std::chrono::seconds(60)});
  EXPECT_TRUE(out) << line;
  if (!out) return {};
  std::vector<std::string> words;
  std::string_view rest = out->out;
  while (!rest.empty()) {
    auto end = rest.find('\0');
    words.emplace_back(rest.substr(0, end));
    if (end == rest.npos) break;
    rest.remove_prefix(end + 1);
  }
  return words;
}

}  // namespace tevask::test
