/*
 * Builds the text by cutting the output twice, first to the last whole lines and then to the last
 * characters, so the character limit may leave the first line without its beginning.
 */
#include "engine/runs/attachment.hpp"

#include <deque>

#include "base/text.hpp"

namespace tevask::engine {

std::string attachment_text(std::string_view command, std::optional<std::int32_t> exit_code,
                            std::string_view output) {
  std::deque<std::string_view> lines;
  while (!output.empty()) {
    auto lf = output.find('\n');
    auto line = output.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (lines.size() > kAttachmentLines) lines.pop_front();
    // Without this exit a last line with no line end would loop forever, since npos + 1 wraps to 0
    // and removes nothing.
    if (lf == std::string_view::npos) break;
    output.remove_prefix(lf + 1);
  }
  std::string tail;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) tail += '\n';
    tail += lines[i];
  }
  if (auto count = text::char_count(tail); count > kAttachmentChars)
    tail.erase(0, text::first_chars(tail, count - kAttachmentChars).size());
  std::string code = exit_code ? std::to_string(*exit_code) : "desconocido";
  return "Comando: " + std::string(command) + "\nCódigo de salida: " + code +
         "\nÚltimas líneas de la salida:\n" + tail;
}

}  // namespace tevask::engine
