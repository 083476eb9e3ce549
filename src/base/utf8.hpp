// Unicode helpers over UTF-8 text that may hold invalid bytes: stepping through scalar values
// and lower-casing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tevask::unicode {

// A byte that does not start a valid sequence, as this value.
inline constexpr char32_t kInvalidByte = 0xFFFFFFFF;

// The scalar value at `pos`, which moves past it; an invalid byte moves one byte.
[[nodiscard]] char32_t next_or_byte(std::string_view text, std::size_t& pos);

// The first `max` scalar values (an invalid byte counting as one).
[[nodiscard]] std::string first_chars(std::string_view text, std::size_t max);

// Unicode lower case; text that is not valid UTF-8 gets ASCII lower case only.
[[nodiscard]] std::string lower(std::string_view text);

}  // namespace tevask::unicode
