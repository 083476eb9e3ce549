// Small text rules shared by the subsystems: what counts as blank, how long a typed text is.
#pragma once

#include <cstddef>
#include <string_view>

namespace tevask::text {

// Whether a code point has the Unicode White_Space property.
[[nodiscard]] bool is_unicode_space(char32_t c);

// `s` without Unicode white space at either end. Bytes that are not valid UTF-8 are not space.
[[nodiscard]] std::string_view trim(std::string_view s);

// Length in Unicode scalar values; a byte that does not start a valid sequence counts as one.
[[nodiscard]] std::size_t char_count(std::string_view s);

[[nodiscard]] bool is_valid_utf8(std::string_view s);

// Whether any code point of `s` is Unicode white space.
[[nodiscard]] bool contains_space(std::string_view s);

}  // namespace tevask::text
