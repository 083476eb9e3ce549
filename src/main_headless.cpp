#include "lib.hpp"

int main(int argc, char** argv) {
  tevask::run(tevask::host::make_headless_shell(argc, argv));
}
