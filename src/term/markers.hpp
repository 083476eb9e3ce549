// The shell-integration markers: OSC 133 and 633 payloads ending with the terminal's token.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "term/capture.hpp"

namespace tevask::term {

// Applies one complete OSC payload to the capture and the batch. Payloads that are not markers,
// or carry another token, change nothing.
void parse_shell_marker(OutputCapture& capture, std::string_view payload, ReadBatch& batch);

// Undoes the scripts' escapes: "\\" and "\xHH".
[[nodiscard]] std::string unescape_marker_text(std::string_view text);

// An optional sign and decimal digits within the signed 32-bit range.
[[nodiscard]] std::optional<std::int32_t> parse_exit_code(std::string_view text);

}  // namespace tevask::term
