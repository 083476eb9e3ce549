// What the commit suggestion sends: the staged names and labels only, at most 80 of them, and
// the one tool with its schema's keys in order.
#include "project/commit_message.hpp"

#include <gtest/gtest.h>

namespace tevask::project {
namespace {

TEST(CommitMessage, ThePromptListsTheFirstEightyStagedChanges) {
  activities::GitRepoStatus status;
  // Entries run from f0 to f119, well past the limit of 80.
  for (int i = 0; i < 120; ++i)
    status.staged.push_back({"f" + std::to_string(i), std::nullopt, "A", "Nuevo"});
  // A rename keeps its old path in the second field, and the prompt must show the new name alone.
  status.staged[1] = {"nuevo.txt", "viejo.txt", "R", "Renombrado"};
  status.unstaged.push_back({"otro.txt", std::nullopt, "M", "Modificado"});
  auto prompt = commit_message_prompt(status);
  EXPECT_TRUE(
      prompt.starts_with("Archivos preparados:\nNuevo f0\nRenombrado nuevo.txt\nNuevo f2\n"))
      << prompt;
  EXPECT_TRUE(prompt.ends_with("\nNuevo f79")) << prompt.substr(prompt.size() - 40);
  EXPECT_EQ(prompt.find("viejo"), std::string::npos);
  EXPECT_EQ(prompt.find("otro.txt"), std::string::npos);
  // The heading ends in one newline and the 80 entries have 79 between them, which makes 80 with
  // none at the end.
  EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\n'), 80);
}

TEST(CommitMessage, TheToolAndItsSchema) {
  const auto& tool = commit_message_tool();
  EXPECT_EQ(tool.name, "proponer_mensaje");
  EXPECT_EQ(tool.description, "Propone el mensaje del commit.");
  // Comparing the dumped text, not the parsed value, also pins the order of the keys.
  EXPECT_EQ(json::dump(tool.parameters),
            R"({"type":"object","properties":{"mensaje":{"type":"string","description":)"
            R"("Mensaje breve en español, una línea, máximo 72 caracteres."}},)"
            R"("required":["mensaje"],"additionalProperties":false})");
}

TEST(CommitMessage, TheMessageTakenFromTheReply) {
  const std::string accents(250, 'a');
  struct Case {
    ai::AiReply reply;
    std::string expected;
  };
  // The text is cut at the first line break and trimmed before the outer quotes go, so the first
  // row keeps the space that stood before its last quote. A value that is no string, or no
  // arguments at all, gives an empty message. The limit of 200 counts characters, not bytes: "ñ"
  // takes two bytes in UTF-8, so the last row keeps 201 bytes.
  const Case cases[] = {
      {ai::ToolReply{"x", {{"mensaje", "\"Cita\" \"\notra"}}}, "Cita\" "},
      {ai::ToolReply{"x", {{"mensaje", "  \"\"Doble\"\"  "}}}, "Doble"},
      {ai::ToolReply{"x", {{"mensaje", 3}}}, ""},
      {ai::ToolReply{"x", nullptr}, ""},
      {ai::ToolReply{"x", {{"mensaje", accents}}}, accents.substr(0, 200)},
      {ai::TextReply{"Línea uno\r\nLínea dos"}, "Línea uno"},
      {ai::TextReply{"ñ" + std::string(199, 'b') + "cortado"}, "ñ" + std::string(199, 'b')},
  };
  for (const auto& c : cases) EXPECT_EQ(commit_message_from(c.reply), c.expected);
}

}  // namespace
}  // namespace tevask::project
