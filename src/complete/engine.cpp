/*
 * Turns a command line into ranked candidates for its last word. complete_text splits the text
 * into tokens, sets the word under the cursor apart and hands the rest to an Engine, whose run()
 * tries one kind of position after another; the first that gives an Answer ends the request. The
 * steps share one LineAnalysis and build on each other: the program word comes first, then the
 * walk along its subcommands, then the options of the path found. Sources deliver scored items,
 * and finish_items ranks, deduplicates and cuts them.
 */
#include "complete/engine.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "actions/scripts.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "complete/cache.hpp"
#include "complete/fuzzy.hpp"
#include "complete/help/extract.hpp"
#include "complete/paths.hpp"
#include "complete/powershell.hpp"
#include "complete/program_rules.hpp"
#include "complete/project_sources.hpp"
#include "complete/quote.hpp"
#include "complete/tables.hpp"
#include "host/env.hpp"

namespace tevask::complete {
namespace {

constexpr std::array<std::string_view, 7> PREFIX_WORDS{"env",  "sudo",  "doas",   "time",
                                                       "exec", "nohup", "command"};
constexpr std::array<std::string_view, 5> CD_COMMANDS{"cd", "sl", "chdir", "pushd", "set-location"};

template <std::size_t N>
bool in(const std::array<std::string_view, N>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool ascii_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// NAME=value before a command sets a variable for it.
bool is_assignment(std::string_view word) {
  auto eq = word.find('=');
  // "=x" has no name before the sign, so it is an ordinary word.
  if (eq == word.npos || eq == 0) return false;
  return std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(eq), ascii_word_char);
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && text::ascii_lower(a) == text::ascii_lower(b);
}

std::vector<ScoredItem> with_score(std::vector<CompletionItem> items, std::int32_t score) {
  std::vector<ScoredItem> out;
  out.reserve(items.size());
  for (auto& item : items) out.push_back({score, std::move(item)});
  return out;
}

void append_scored(std::vector<ScoredItem>& to, std::vector<ScoredItem> more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

bool has_insert(const std::vector<CompletionItem>& items, std::string_view insert) {
  return std::any_of(items.begin(), items.end(),
                     [&](const CompletionItem& i) { return i.insert == insert; });
}

// A name from a table or a help text, once; an empty description shows no detail.
void add_once(std::vector<CompletionItem>& items, std::string_view name, std::string_view kind,
              std::string_view description) {
  // The first entry for a name wins. Callers add table rows before help entries, so the table's
  // description is the one shown.
  if (has_insert(items, name)) return;
  std::optional<std::string> detail;
  if (!description.empty()) detail = std::string(description);
  items.push_back(CompletionItem::from_text(std::string(name), kind, std::move(detail)));
}

// Serves a single request: run() appends to the LineAnalysis and moves `options_` out, so it must
// not be called twice on one object. Context and line are held by reference and must outlive it.
class Engine {
 public:
  Engine(const CompletionContext& context, LineAnalysis& line) : context_(context), line_(line) {}

  // The order matters. program_word() reads the first word, so the check for an empty list has to
  // come before it; walk() needs the program and its positionals; build_options() needs the path
  // and help that walk() settled on.
  Answer run(const std::vector<LineToken>& tokens) {
    segment(tokens);
    // Inside single quotes the shell expands no variables, so "$" is plain text there.
    if (line_.current.quote != '\'')
      if (auto vars = variables()) return std::move(*vars);
    if (line_.words.empty()) return command_position();
    program_word();
    walk();
    build_options();
    if (auto opts = option_context()) return std::move(*opts);
    if (in(CD_COMMANDS, line_.cmd)) return folder_command();
    if (auto subs = subcommand_position()) return std::move(*subs);
    if (auto ruled = program_rules(context_, line_)) return std::move(*ruled);
    return fallback();
  }

 private:
  [[nodiscard]] const std::string& typed() const { return line_.typed(); }
  [[nodiscard]] bool ps() const { return context_.powershell; }

  [[nodiscard]] std::vector<ScoredItem> paths(
      bool folders_only, const std::vector<std::string_view>& hints = {}) const {
    return complete_path(context_, typed(), line_.current.quote, folders_only, hints);
  }

  // Keeps only the command the cursor is in. For "git log | sudo grep " the last operator is the
  // pipe, the words after it are sudo and grep, and dropping the prefix word leaves grep with
  // `after_pipe` set.
  void segment(const std::vector<LineToken>& tokens) {
    auto last_op =
        std::find_if(tokens.rbegin(), tokens.rend(), [](const LineToken& t) { return t.op; });
    // The base of the reverse iterator is the token just after the operator, or the first token
    // when there is no operator.
    auto first = last_op.base();
    line_.after_pipe = last_op != tokens.rend() && last_op->text == "|";
    for (auto it = first; it != tokens.end(); ++it) line_.words.push_back(it->text);
    // Skips a leading run of prefix words and assignments and stops at the first other word. When
    // nothing else is left, as after "sudo ", the list becomes empty and the cursor counts as
    // being on the program word. PowerShell has no NAME=value prefix, so such a word is kept
    // there.
    auto prefix = std::find_if(line_.words.begin(), line_.words.end(), [&](const std::string& w) {
      bool assignment = !ps() && is_assignment(w);
      return !assignment && !in(PREFIX_WORDS, text::to_lower(w));
    });
    line_.words.erase(line_.words.begin(), prefix);
  }

  std::optional<Answer> variables() {
    std::string_view t = typed();
    std::string_view prefix, suffix;
    // The prefix is taken from the typed text, so "$ENV:" keeps its case in the inserted name.
    if (ps() && t.size() >= 5 && text::ascii_lower(t.substr(0, 5)) == "$env:")
      prefix = t.substr(0, 5);
    else if (!ps() && t.starts_with('$'))
      prefix = "$";
    else if (!ps() && context_.windows && t.starts_with('%'))
      prefix = suffix = "%";
    else
      return std::nullopt;
    auto name = t.substr(prefix.size());
    // A character that cannot belong to a name, as in "$HOME/src", ends the variable case and lets
    // the later steps treat the word as something else. An empty name passes and matches every
    // variable.
    if (!std::all_of(name.begin(), name.end(), ascii_word_char)) return std::nullopt;

    std::vector<std::pair<std::string, std::string>> names;  // lowered, as set
    auto environment = host::Environment::current();
    for (const auto& entry : environment.entries()) {
      auto var = std::string_view(entry).substr(0, entry.find('='));
      // Windows keeps entries that begin with "=", which have no name to offer.
      if (var.empty() || !utf8::is_valid(var)) continue;
      names.emplace_back(text::to_lower(var), std::string(var));
    }
    // finish_items sorts stably, so this order decides between variables of equal score.
    std::stable_sort(names.begin(), names.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ScoredItem> items;
    for (auto& [lowered, var] : names) {
      auto score = fuzzy_score(var, name);
      if (!score) continue;
      // With "%" on both sides, "%PA" can become "%PATH%".
      auto insert = std::string(prefix) + var + std::string(suffix);
      items.push_back({*score, {std::move(insert), std::move(var), "variable", std::nullopt}});
    }
    return Answer{finish_items(std::move(items), kItemLimit), false};
  }

  Answer command_position() {
    // Nothing typed after a pipe: the fixed helpers share one score and so stay in table order.
    if (typed().empty() && line_.after_pipe) {
      std::vector<ScoredItem> helpers;
      for (const auto& row : ps() ? std::span<const TableRow>(POWERSHELL_PIPE_HELPERS)
                                  : std::span<const TableRow>(PIPE_HELPERS))
        helpers.push_back({1, CompletionItem::from_text(std::string(row.word), "command",
                                                        std::string(row.description))});
      return {finish_items(std::move(helpers), kItemLimit), false};
    }
    std::vector<CompletionItem> candidates;
    for (auto name : BUILTIN_PROGRAMS)
      candidates.push_back(CompletionItem::from_text(std::string(name), "program"));
    // Names read from folders and from PowerShell are quoted like every other such name.
    auto named = [&](std::string name, std::string_view kind, std::optional<std::string> detail) {
      auto insert = quote_for_shell(name, std::nullopt, false, ps());
      candidates.push_back(
          {std::move(insert), std::move(name), std::string(kind), std::move(detail)});
    };
    // An empty word gets the built-in programs alone; the long lists from PATH and PowerShell join
    // from the first character on.
    if (!typed().empty()) {
      for (auto& name : program_names()) named(std::move(name), "program", std::nullopt);
      if (ps())
        for (auto& name : powershell_names()) named(std::move(name), "command", "PowerShell");
    }
    std::vector<ScoredItem> scored;
    // "\" is an ordinary character of a name here, so only "/" makes the word a path.
    if (typed().find('/') != std::string::npos) {
      scored = score_items(std::move(candidates), typed());
      append_scored(scored, paths(false));
    } else if (typed().empty()) {
      // Equal scores keep the order of the built-in list.
      scored = with_score(std::move(candidates), 1);
    } else {
      // The candidates that do not match stay at hand for the near misses.
      std::vector<CompletionItem> missed;
      for (auto& item : candidates) {
        if (auto score = fuzzy_score(item.label, typed()))
          scored.push_back({*score, std::move(item)});
        else
          missed.push_back(std::move(item));
      }
      // A leading "." or "~" may start a path even before a "/" is typed, so paths are added and
      // near misses are not tried.
      if (typed().starts_with('.') || typed().starts_with('~'))
        append_scored(scored, paths(false));
      else if (scored.empty() && text::char_count(typed()) >= 3)
        scored = did_you_mean(std::move(missed), typed());
    }
    return {finish_items(std::move(scored), kItemLimit), false};
  }

  // "Git.EXE" becomes `cmd` git with `exe_typed` set, which later keeps PowerShell parameters from
  // being offered for it. Needs at least one word. The positionals leave out the program and any
  // word starting with "-".
  void program_word() {
    for (const auto& w : line_.words) line_.lower_words.push_back(text::to_lower(w));
    std::string_view first = line_.lower_words.front();
    line_.exe_typed = first.ends_with(".exe");
    while (first.ends_with(".exe")) first.remove_suffix(4);
    line_.cmd = first;
    for (std::size_t i = 1; i < line_.lower_words.size(); ++i)
      if (!line_.lower_words[i].starts_with('-')) line_.positionals.push_back(line_.lower_words[i]);
  }

  // Follows the positionals as long as each is a known subcommand. For "git remote add " the help
  // of git is looked up first, then that of "git remote" once remote is accepted, and so on;
  // `help` ends up belonging to the last path asked for. Any level whose help is missing marks the
  // answer as pending, and the mark stays. At most three words are accepted.
  void walk() {
    if (!is_help_program(line_.cmd)) return;
    while (true) {
      line_.help = help::lookup_help(line_.cmd, line_.accepted);
      if (!line_.help) line_.pending = true;
      if (line_.walked_all()) return;
      const auto& next = line_.positionals[line_.accepted.size()];
      // These open graphical windows, so the walk ends before help is looked up for their path.
      if (line_.cmd == "git" && (next == "gui" || next == "gitk" || next == "citool")) return;
      bool known = false;
      if (line_.help)
        known =
            std::any_of(line_.help->commands.begin(), line_.help->commands.end(),
                        [&](const help::HelpCommand& c) { return c.builtin && c.name == next; });
      // The tables can confirm a word whose help is not there yet, so the walk goes on without
      // waiting.
      if (!known) {
        auto rows = subcommands_for(line_.command_path());
        known = std::any_of(rows.begin(), rows.end(),
                            [&](const TableRow& r) { return r.word == next; });
      }
      if (!known || line_.accepted.size() >= 3) return;
      line_.accepted.push_back(next);
    }
  }

  // Collects from the most specific key to the least, so the nearer description wins. The first
  // two keys use the raw words after the program, whether or not the walk accepted them; trimming
  // removes the blanks left by missing words. For "git commit " the keys come down to "git commit"
  // and "git", and add_once absorbs the repeats.
  void build_options() {
    auto word = [&](std::size_t i) {
      return i < line_.lower_words.size() ? line_.lower_words[i] : std::string();
    };
    std::array<std::string, 4> keys{line_.cmd + " " + word(1) + " " + word(2),
                                    line_.cmd + " " + word(1), line_.command_path(), line_.cmd};
    for (const auto& key : keys)
      for (const auto& row : options_for(text::trim(key)))
        add_once(options_, row.word, "option", row.description);
    if (line_.help)
      for (const auto& option : line_.help->options)
        add_once(options_, option.name, "option", option.description);
    // Compares case exactly, since -a and -A can differ. The word under the cursor is not in
    // `words`, so a fully typed option is still offered.
    std::erase_if(options_, [&](const CompletionItem& o) {
      return std::find(line_.words.begin(), line_.words.end(), o.insert) != line_.words.end();
    });
  }

  std::optional<Answer> option_context() {
    // "/" starts an option only on Windows and only when the program has such options; otherwise
    // "/usr" remains a path.
    bool slash = context_.windows && typed().starts_with('/') &&
                 std::any_of(options_.begin(), options_.end(),
                             [](const CompletionItem& o) { return o.insert.starts_with('/'); });
    bool ps_command = false;
    if (ps() && !line_.exe_typed) {
      auto names = powershell_names();
      ps_command = std::any_of(names.begin(), names.end(),
                               [&](const std::string& n) { return ascii_iequal(n, line_.cmd); });
    }
    if (typed().starts_with('-') && ps_command) {
      auto params = powershell_parameters(line_.cmd);
      // The parameters are not known yet: an empty, pending answer instead of options that belong
      // to another kind of program.
      if (!params) return Answer{{}, true};
      // PowerShell parameters ignore case, so a typed "-path" also removes "-Path".
      std::erase_if(*params, [&](const CompletionItem& p) {
        return std::any_of(line_.words.begin(), line_.words.end(),
                           [&](const std::string& w) { return ascii_iequal(w, p.insert); });
      });
      return Answer{finish_items(score_options(std::move(*params), typed()), kOptionLimit), false};
    }
    // Answers even when no option matches, so a word starting with "-" does not go on to the
    // subcommand or path steps.
    if (typed().starts_with('-') || slash)
      return Answer{finish_items(score_options(std::move(options_), typed()), kOptionLimit),
                    line_.pending};
    return std::nullopt;
  }

  Answer folder_command() {
    auto scored = paths(true);
    std::string_view t = typed();
    // Recent folders suit a bare name only; a "/", "~" or leading "." already says where to look.
    // They come after the paths, which therefore win ties.
    if (!t.empty() && t.find_first_of("/~") == t.npos && !t.starts_with('.'))
      append_scored(scored, recent_folders(context_, t, line_.current.quote));
    return {finish_items(std::move(scored), kItemLimit), line_.pending};
  }

  std::optional<Answer> subcommand_position() {
    // A positional the walk did not accept means the cursor is already among the arguments.
    if (!line_.walked_all()) return std::nullopt;
    std::vector<CompletionItem> items;
    for (const auto& row : subcommands_for(line_.command_path()))
      add_once(items, row.word, "command", row.description);
    // Aliases and plugins are offered too; only the walk passes them over.
    if (line_.help)
      for (const auto& command : line_.help->commands)
        add_once(items, command.name, "command", command.description);
    // Nothing below this path, so program rules and paths get their turn. Once there are
    // subcommands, the answer is final even if none matches the typed text.
    if (items.empty()) return std::nullopt;
    // These run a package.json script by its bare name, so scripts stand beside the subcommands,
    // but only directly after the program.
    if (line_.positionals.empty() &&
        (line_.cmd == "bun" || line_.cmd == "pnpm" || line_.cmd == "yarn"))
      append_script_items(items, actions::read_package_json(context_.session_folder), ps());
    return Answer{finish_items(score_items(std::move(items), typed()), kItemLimit), line_.pending};
  }

  Answer fallback() {
    // Help still on its way may bring subcommands, so paths are held back until it is there.
    if (line_.walked_all() && line_.pending) return {{}, true};
    return {finish_items(paths(false, extension_hints(line_.cmd)), kItemLimit), line_.pending};
  }

  const CompletionContext& context_;
  LineAnalysis& line_;
  std::vector<CompletionItem> options_;
};

}  // namespace

std::string LineAnalysis::command_path() const {
  std::string path = cmd;
  for (const auto& word : accepted) path += " " + word;
  return path;
}

CompletionResult complete_text(const CompletionContext& context, std::string_view text) {
  auto [tokens, ends_in_word] = tokenize(text);
  LineAnalysis line;
  if (ends_in_word) {
    line.current = std::move(tokens.back());
    tokens.pop_back();
  } else {
    line.current.start = text.size();
  }
  auto answer = Engine(context, line).run(tokens);
  CompletionResult result;
  // The token start is a byte offset, the result counts UTF-16 units: in "é x" the x is at byte 3
  // but at unit 2. The token is cut from the raw text, not from the tokenizer's version of the
  // word.
  result.start = utf16_length(text.substr(0, line.current.start));
  result.token = std::string(text.substr(line.current.start));
  result.items = std::move(answer.items);
  result.pending = answer.pending;
  return result;
}

std::vector<ScoredItem> score_items(std::vector<CompletionItem> items, std::string_view typed) {
  std::vector<ScoredItem> out;
  out.reserve(items.size());
  for (auto& item : items)
    if (auto score = fuzzy_score(item.label, typed)) out.push_back({*score, std::move(item)});
  return out;
}

std::vector<CompletionItem> finish_items(std::vector<ScoredItem> items, std::size_t limit) {
  // fuzzy_score gives scattered matches at most 280, so 300 is reached only by its prefix matches.
  // One such match hides the scattered ones: typing "git" scores git 397 and drops looser hits.
  bool strong =
      std::any_of(items.begin(), items.end(), [](const ScoredItem& s) { return s.score >= 300; });
  // Only the places are sorted: a folder of thousands of entries moves no texts around.
  std::vector<std::uint32_t> order;
  order.reserve(items.size());
  for (std::uint32_t i = 0; i < items.size(); ++i)
    if (!strong || items[i].score >= 300) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return items[a].score > items[b].score;
  });
  std::vector<CompletionItem> out;
  for (auto i : order) {
    if (out.size() == limit) break;
    // Runs after the sort, so of two equal inserts the better scored one stays. Each place occurs
    // once in `order`, so no moved-out item is read again.
    if (has_insert(out, items[i].item.insert)) continue;
    out.push_back(std::move(items[i].item));
  }
  return out;
}

}  // namespace tevask::complete
