/*
 * Checks the text built from a command, its exit code and the end of its output, which is limited
 * to 40 lines and 4000 characters.
 */
#include "engine/runs/attachment.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/text.hpp"

namespace tevask::engine {
namespace {

std::string numbered(int from, int to, const std::string& end = "\n") {
  std::string out;
  for (int i = from; i <= to; ++i) out += "l" + std::to_string(i) + end;
  return out;
}

std::string text_with_tail(const std::string& command, const std::string& code,
                           const std::string& tail) {
  return "Comando: " + command + "\nCódigo de salida: " + code +
         "\nÚltimas líneas de la salida:\n" + tail;
}

TEST(AttachmentText, TheCommandItsCodeAndTheTailOfItsOutput) {
  std::string forty_lines = numbered(61, 100);
  forty_lines.pop_back();
  struct Case {
    const char* name;
    std::optional<std::int32_t> code;
    std::string output;
    std::string code_text;
    std::string tail;
  };
  const Case cases[] = {
      {"CR LF ends lose the carriage return; a final line feed adds no line", 1, "uno\r\ndos\r\n",
       "1", "uno\ndos"},
      {"an empty line inside stays", 2, "a\n\nb", "2", "a\n\nb"},
      {"the last 40 of 100 lines", 3, numbered(1, 100), "3", forty_lines},
      {"a negative code keeps its sign", -1073741510, "x", "-1073741510", "x"},
      {"no code is unknown", std::nullopt, "x", "desconocido", "x"},
      {"an output no longer kept", 4, "", "4", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(attachment_text("npm test", c.code, c.output),
              text_with_tail("npm test", c.code_text, c.tail));
  }
}

// 40 lines of 200 characters are 8,039: only the last 4,000 stay, cut inside a line and never
// inside a character.
TEST(AttachmentText, ALongTailKeepsItsLast4000Characters) {
  // Grows to 200 characters but 300 bytes, so counting bytes would cut elsewhere.
  std::string line;
  for (int i = 0; i < 100; ++i) line += "éa";
  std::string output;
  for (int i = 0; i < 40; ++i) output += line + "\n";
  auto text = attachment_text("c", 1, output);
  // Skips the fixed heading by its byte length, leaving the tail alone.
  auto tail = text.substr(text_with_tail("c", "1", "").size());
  EXPECT_EQ(text::char_count(tail), 4000u);
  EXPECT_TRUE(tail.ends_with(line));
  // Of 8039 characters 4039 are dropped: 20 lines of 201 with their line feeds, then 19 more.
  // Characters alternate from é, so the one at position 19, counting from 0, is an a.
  EXPECT_TRUE(tail.starts_with("aé")) << "cut inside a line";
}

}  // namespace
}  // namespace tevask::engine
