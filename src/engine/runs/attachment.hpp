// The text that stands for one run of a command when it goes to the AI: the command, its exit
// code and the tail of its output. Shared by attached runs and failure explanations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tevask::engine {

inline constexpr std::size_t kAttachmentLines = 40;
inline constexpr std::size_t kAttachmentChars = 4000;

// "Comando: …\nCódigo de salida: …\nÚltimas líneas de la salida:\n" and the last 40 lines
// (carriage returns before the line ends dropped), of which at most the last 4000 characters.
[[nodiscard]] std::string attachment_text(std::string_view command,
                                          std::optional<std::int32_t> exit_code,
                                          std::string_view output);

}  // namespace tevask::engine
