#include "term/token.hpp"

#include "ids.hpp"

namespace tevask::term {

std::string new_token() {
  return uuid_v4_simple();
}

}  // namespace tevask::term
