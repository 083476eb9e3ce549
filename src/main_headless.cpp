/*
 * Starts the program on the headless host, passing the command line through.
 */
#include "run.hpp"

int main(int argc, char** argv) {
  tevask::run(tevask::host::make_headless_host(argc, argv));
}
