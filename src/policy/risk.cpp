#include "policy/risk.hpp"

#include "base/text.hpp"
#include "policy/allow_list.hpp"
#include "policy/bash_reading.hpp"
#include "policy/powershell_risk.hpp"

namespace tevask::policy {
namespace {

// Lines longer than a command may be (the checks of typed commands stop at 4000 characters)
// are script bodies; past a mebibyte the grammar is not asked, and such a line is delicate.
constexpr std::size_t kLongestRead = 1 << 20;

char fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `word` is written at `at`, ASCII letters in either case.
bool folds_to(std::string_view s, std::size_t at, std::string_view word) {
  if (at > s.size() || s.size() - at < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (fold(s[at + k]) != word[k]) return false;
  return true;
}

// Statements for a database client, in whatever quoting they reach it. No character outside
// ASCII lower-cases into these letters, so comparing ASCII letters is the full lower-casing.
// Each statement holds one blank, after its verb, so only the blanks of the line are looked at.
bool names_database_statement(std::string_view s) {
  for (std::size_t p = s.find(' '); p != std::string_view::npos; p = s.find(' ', p + 1)) {
    if (p >= 4 && folds_to(s, p - 4, "drop") &&
        (folds_to(s, p + 1, "table") || folds_to(s, p + 1, "database")))
      return true;
    if (p >= 8 && folds_to(s, p - 8, "truncate") && folds_to(s, p + 1, "table")) return true;
  }
  return false;
}

RiskVerdict verdict(const Judgement& j) {
  return {j.delicate(), std::string(j.reason), j.network};
}

RiskVerdict delicate(std::string_view why) {
  return {true, std::string(why), false};
}

Judgement judge_line(std::string_view command, const PathFacts& facts, int depth) {
  command = text::trim(command);
  if (command.empty()) return {};
  if (command.size() > kLongestRead) return {reason::kLong};
  // Typed into a terminal, a tab asks the shell to complete the word before it: "nu<tab>"
  // becomes whichever file it names, and the line runs on a name it does not show.
  if (command.find('\t') != std::string_view::npos) return {reason::kUncertain};
  if (names_database_statement(command)) return {reason::kDatabase};
  // Most plain lines read the same to bash and to PowerShell, so one reading judges them.
  if (auto plain = read_plain(command)) {
    Judgement j = judge_reading(plain->reading, facts, depth);
    recycle(plain->reading);
    if (j.delicate()) return j;
    if (!plain->same_to_powershell && powershell_delicate(command)) return {reason::kUncertain};
    return j;
  }
  // Delicate to either reading is delicate; PowerShell's reader costs far less than the
  // grammar, so it goes first.
  if (powershell_delicate(command)) return {reason::kUncertain};
  Reading bash = read_with_grammar(command);
  if (bash.certain && expands_history(command)) bash.certain = false;
  Judgement j = judge_reading(bash, facts, depth);
  recycle(bash);
  return j;
}

}  // namespace

RiskVerdict assess_command(std::string_view command, const RiskContext& context) {
  if (text::trim(command).empty()) return {};
  if (context.shell_changed) return delicate(reason::kShellState);
  const PathFacts facts{context.folder, context.tracked_unmodified};
  return verdict(judge_line(command, facts, 0));
}

bool is_delicate_command_at(std::string_view command, int depth) {
  return judge_line(command, PathFacts{}, depth).delicate();
}

bool is_delicate_command(std::string_view command) {
  return is_delicate_command_at(command, 0);
}

bool changes_shell_state(std::string_view command) {
  command = text::trim(command);
  if (command.empty()) return false;
  if (command.size() > kLongestRead) return true;
  return reading_changes_shell(read_bash(command));
}

}  // namespace tevask::policy
