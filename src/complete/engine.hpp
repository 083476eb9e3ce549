// The completion engine: one command line and its context in, the ranked candidates for the
// word under the cursor out. It reads the line, decides what kind of word is expected there and
// asks the matching sources; everything slow comes from caches or background jobs, so a request
// never waits for a program but git.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "complete/help/parse.hpp"
#include "complete/item.hpp"
#include "complete/tokenizer.hpp"

namespace tevask::complete {

inline constexpr std::size_t kItemLimit = 40;
inline constexpr std::size_t kOptionLimit = 80;

// What one request learnt of its line.
struct LineAnalysis {
  LineToken current;                     // the word under the cursor, perhaps empty
  std::vector<std::string> words;        // the segment's words as typed, prefix words left out
  std::vector<std::string> lower_words;  // the same, lower-cased
  bool after_pipe = false;
  std::string cmd;  // the program word, lower-cased, without ".exe"
  bool exe_typed = false;
  std::vector<std::string> positionals;  // lower-cased words after the program not begun by "-"
  std::vector<std::string> accepted;     // the subcommand words of the command path
  std::shared_ptr<const help::HelpInfo> help;  // of the whole command path, when read
  bool pending = false;

  [[nodiscard]] const std::string& typed() const { return current.text; }
  [[nodiscard]] bool walked_all() const { return accepted.size() == positionals.size(); }
  // `cmd` and the accepted words, joined by blanks.
  [[nodiscard]] std::string command_path() const;
};

// The items of one context and whether a slow source is still to answer.
struct Answer {
  std::vector<CompletionItem> items;
  bool pending = false;
};

// Never fails: anything that cannot be read gives fewer items.
[[nodiscard]] CompletionResult complete_text(const CompletionContext& context,
                                             std::string_view text);

// Each item scored by its label against `typed`; items that do not match are dropped.
[[nodiscard]] std::vector<ScoredItem> score_items(std::vector<CompletionItem> items,
                                                  std::string_view typed);

// Keeps only the items of 300 or more when there are any, sorts by score (stably), drops a
// repeated insert and cuts to `limit`.
[[nodiscard]] std::vector<CompletionItem> finish_items(std::vector<ScoredItem> items,
                                                       std::size_t limit);

}  // namespace tevask::complete
