// Random identifiers: UUIDs version 4 in their written forms, from one random source.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "base/result.hpp"

namespace tevask {

// Fills `out` with random bytes; false when it cannot.
using RandomSource = bool (*)(std::span<std::uint8_t> out);

// Replaces the random source and gives the one it replaces: a seam for tests. The default
// draws from the system's generator.
RandomSource set_random_source(RandomSource source);

// 16 random bytes with the version 4 and variant bits set. A source that fails abandons the
// operation that wanted the id, before it changes anything, with the error sentence.
[[nodiscard]] Result<std::array<std::uint8_t, 16>> uuid_v4_bytes();
// The 36-character lower-case hyphenated form: activity, session and saved-command ids.
[[nodiscard]] Result<std::string> uuid_v4();
// The simple form: 32 lower-case hexadecimal digits, no hyphens. A terminal's mark token.
[[nodiscard]] Result<std::string> uuid_v4_simple();
// "ws-" and the 32 lower-case hexadecimal digits of a UUID version 4.
[[nodiscard]] Result<std::string> new_workspace_id();

}  // namespace tevask
