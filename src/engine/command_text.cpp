/*
 * Trims the command before testing it, so outer blanks neither count towards the limit nor reach
 * the caller.
 */
#include "engine/command_text.hpp"

#include "base/text.hpp"

namespace tevask::engine {

Result<std::string> validate_command_text(std::string_view command) {
  auto trimmed = text::trim(command);
  if (trimmed.empty()) return fail("Escribe un comando.");
  if (text::char_count(trimmed) > kMaxCommandChars)
    return fail("El comando es demasiado largo (máximo 4000 caracteres).");
  // The view carries its length, so a NUL in the middle is found.
  if (trimmed.find('\0') != std::string_view::npos)
    return fail("El comando contiene caracteres no válidos.");
  return std::string(trimmed);
}

}  // namespace tevask::engine
