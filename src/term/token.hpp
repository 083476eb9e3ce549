// Random identifiers of the terminals.
#pragma once

#include <string>

namespace tevask::term {

// A version-4 UUID in its simple form: 32 lower-case hexadecimal digits, no hyphens.
[[nodiscard]] std::string new_token();

}  // namespace tevask::term
