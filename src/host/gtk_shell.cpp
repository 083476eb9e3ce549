/*
 * Prints a message to standard error and ends the program with status 101.
 */
#include <cstdio>
#include <cstdlib>

#include "host/shell.hpp"

namespace tevask::host {

std::unique_ptr<Shell> make_window_shell(int, char**) {
  std::fputs("tevask: the window host is not built yet\n", stderr);
  std::exit(101);
}

}  // namespace tevask::host
