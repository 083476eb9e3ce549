/*
 * Takes each identifier from the shared UUID helper, keeping no state.
 */
#include "term/token.hpp"

#include "base/ids.hpp"

namespace tevask::term {

std::string new_token() {
  return uuid_v4_simple();
}

}  // namespace tevask::term
