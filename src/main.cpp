/*
 * Starts the program on the window host, passing the command line through.
 */
#include "run.hpp"

int main(int argc, char** argv) {
  tevask::run(tevask::host::make_window_host(argc, argv));
}
