#include "policy/command_text.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace tevask::policy {
namespace {

constexpr std::string_view kInvalid = "El comando contiene caracteres no válidos.";

// A tab is refused too: the line editor completes on it, so `unli<TAB>notes.txt` would run
// `unlink notes.txt`. Values put into a line spell their tabs with the shell's escapes instead.
bool is_refused(char32_t c) {
  if (c == '\n') return false;
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x061C ||
         c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Empty, too long, or holding a NUL: the first checks, in their order.
Result<std::string_view> first_checks(std::string_view command) {
  auto trimmed = text::trim(command);
  if (trimmed.empty()) return fail("Escribe un comando.");
  if (text::char_count(trimmed) > kMaxCommandChars)
    return fail("El comando es demasiado largo (máximo 4000 caracteres).");
  if (trimmed.find('\0') != std::string_view::npos) return fail(std::string(kInvalid));
  return trimmed;
}

}  // namespace

bool has_refused(std::string_view s, Tabs tabs) {
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = utf8::next(s, i);
    if (c == '\t' && tabs == Tabs::Spelt) continue;
    if (c == utf8::kInvalidByte || is_refused(c)) return true;
  }
  return false;
}

Result<std::string> validate_command_text(std::string_view command) {
  auto trimmed = first_checks(command);
  if (!trimmed) return fail(std::move(trimmed.error()));
  if (has_refused(*trimmed)) return fail(std::string(kInvalid));
  return std::string(*trimmed);
}

Result<void> validate_typed_value(std::string_view value) {
  if (value.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos ||
      has_refused(value, Tabs::Spelt))
    return fail(std::string(kInvalid));
  return {};
}

Result<std::string> validate_proposed_command(std::string_view command) {
  auto trimmed = first_checks(command);
  if (!trimmed) return fail(std::move(trimmed.error()));
  if (trimmed->find_first_of("\r\n") != std::string_view::npos)
    return fail("El comando propuesto ocupa varias líneas.");
  if (has_refused(*trimmed)) return fail(std::string(kInvalid));
  return std::string(*trimmed);
}

}  // namespace tevask::policy
