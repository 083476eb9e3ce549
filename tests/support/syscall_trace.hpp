// The system calls of a process tree as `strace -f -y -xx` writes them, read back into records:
// which process made the call, its arguments, and what it returned.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tevask::test {

struct SystemCall {
  int pid = 0;
  std::string name;
  std::vector<std::string> args;  // each argument's text as written, strings still escaped
  long long result = -1;
  std::string result_path;  // the file a returned descriptor names (`3</path>`)
  bool ok = false;          // it returned without an error
};

// The calls in the order they began, a call interrupted by another process's lines joined with
// its resumption. Lines that are no call (signals, exits) are left out.
[[nodiscard]] std::vector<SystemCall> read_trace(std::string_view text);

// A string argument (`"\x2f\x74"`) as its bytes; empty when it is no string.
[[nodiscard]] std::string string_argument(std::string_view arg);
// The path a descriptor argument is decorated with (`AT_FDCWD</w>`, `3</w/a>`); empty if none.
[[nodiscard]] std::string descriptor_path(std::string_view arg);
// An array of strings (`["ls", "-l"]`) as its strings.
[[nodiscard]] std::vector<std::string> string_array(std::string_view arg);

}  // namespace tevask::test
