// Small text rules shared by the subsystems: what counts as blank, how long a text is, how it is
// lower-cased.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tevask::text {

// Whether a code point has the Unicode White_Space property.
[[nodiscard]] bool is_white_space(char32_t c);

// `s` without Unicode white space at either end, or at its end. Bytes that are not valid UTF-8
// are not space.
[[nodiscard]] std::string_view trim(std::string_view s);
[[nodiscard]] std::string_view trim_end(std::string_view s);

// The lines of `s`, split at line feeds; a carriage return before a line feed belongs to it, and
// a final line feed ends the last line rather than starting an empty one.
[[nodiscard]] std::vector<std::string_view> split_lines(std::string_view s);

// Length in Unicode scalar values; a byte that does not start a valid sequence counts as one.
[[nodiscard]] std::size_t char_count(std::string_view s);

// Whether any code point of `s` is Unicode white space.
[[nodiscard]] bool contains_space(std::string_view s);

// The first `n` characters of `s` (counted as `char_count` does), never cutting a sequence.
[[nodiscard]] std::string_view first_chars(std::string_view s, std::size_t n);

// Letters, digits and other numbers of any script (the general categories L and N).
[[nodiscard]] bool is_letter_or_number(char32_t c);

// Letters, digits and other numbers of any script, and the spacing marks some scripts write
// their vowels with: the characters a name may be made of.
[[nodiscard]] bool is_alphanumeric(char32_t c);

// `s` with only A to Z lowered: for names that are ASCII by rule (schemes, hosts, header
// names, program names), whatever the locale says.
[[nodiscard]] std::string ascii_lower(std::string_view s);

// Full Unicode lower-casing, the same under every locale. Invalid bytes are kept as they are,
// so two different texts never become the same one, and the valid rest is still lowered.
[[nodiscard]] std::string to_lower(std::string_view s);
// Full Unicode upper-casing, by the same rules.
[[nodiscard]] std::string to_upper(std::string_view s);

}  // namespace tevask::text
