// Random identifiers: UUIDs version 4 and the workspace ids made from them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tevask {

// 16 bytes from the system's random source with the version 4 and variant bits set. The
// program cannot name records soundly without it, so a failing source ends the program.
[[nodiscard]] std::array<std::uint8_t, 16> uuid_v4_bytes();
// The 36-character lower-case hyphenated form.
[[nodiscard]] std::string uuid_v4();
// The simple form: 32 lower-case hexadecimal digits, no hyphens.
[[nodiscard]] std::string uuid_v4_simple();
// "ws-" and the 32 lower-case hexadecimal digits of a UUID version 4.
[[nodiscard]] std::string new_workspace_id();

}  // namespace tevask
