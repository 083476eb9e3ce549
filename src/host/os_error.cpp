/*
 * Puts strerror's message before the code the caller passes; errno itself is not read here.
 */
#include "host/os_error.hpp"

#include <cstring>

namespace tevask::host {

std::string os_error(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace tevask::host
