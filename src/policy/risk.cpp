#include "policy/risk.hpp"

#include "base/text.hpp"
#include "policy/bash_reading.hpp"
#include "policy/command_rules.hpp"
#include "policy/powershell_risk.hpp"

namespace tevask::policy {
namespace {

// Lines longer than a command may be (the checks of typed commands stop at 4000 characters)
// are script bodies; past a mebibyte the grammar is not asked, and such a line is delicate.
constexpr std::size_t kLongestRead = 1 << 20;

char fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Statements for a database client, in whatever quoting they reach it. No character outside
// ASCII lower-cases into these letters, so comparing ASCII letters is the full lower-casing.
bool names_database_statement(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = fold(s[i]);
    if (c != 'd' && c != 't') continue;
    for (std::string_view statement : {"drop table", "drop database", "truncate table"}) {
      if (statement[0] != c || s.size() - i < statement.size()) continue;
      std::size_t k = 1;
      while (k < statement.size() && fold(s[i + k]) == statement[k]) ++k;
      if (k == statement.size()) return true;
    }
  }
  return false;
}

}  // namespace

bool is_delicate_command_at(std::string_view command, int depth) {
  command = text::trim(command);
  if (command.empty()) return false;
  if (command.size() > kLongestRead) return true;
  if (names_database_statement(command)) return true;

  // A plain line reads the same to bash and to PowerShell, so one reading judges it.
  if (auto plain = read_plain_line(command)) return reading_delicate(*plain, depth);
  // Delicate to either reading is delicate; PowerShell's reader costs far less than the
  // grammar, so it goes first.
  if (powershell_delicate(command)) return true;
  Reading bash = read_with_grammar(command);
  if (bash.certain && expands_history(command)) bash.certain = false;
  return reading_delicate(bash, depth);
}

bool is_delicate_command(std::string_view command) {
  return is_delicate_command_at(command, 0);
}

}  // namespace tevask::policy
