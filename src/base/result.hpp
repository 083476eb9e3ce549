// The one error convention of the program: a value, or the one Spanish sentence that says why
// there is none.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace tevask {

template <class T>
using Result = std::expected<T, std::string>;

[[nodiscard]] inline std::unexpected<std::string> fail(std::string text) {
  return std::unexpected(std::move(text));
}

}  // namespace tevask
