/*
 * Judges a command, given as words, against records that describe programs, and answers with a
 * reason for refusing it, or an empty reason when nothing in it gave one. judge_command looks the
 * program up in an index built on first use, then a Judge walks the words left to right, sorting
 * them into options and operands and weighing each option as it is read. A subcommand, or a
 * command that the program itself starts, is handed to a further Judge, and its network flag is
 * merged on the way back. The nested judges share a CommandContext, whose list of written paths
 * lets a later write be compared with earlier ones.
 */
#include "policy/programs/grammar.hpp"

#include <algorithm>
#include <array>
#include <system_error>
#include <unordered_map>

#include "policy/private_paths.hpp"
#include "policy/spare.hpp"

namespace tevask::policy {
namespace {

using namespace std::string_view_literals;

// Calls `f` with each space-separated piece of `list`, as a view into it and without copying.
// Repeated spaces give no empty pieces: "-a  --all" yields "-a" and "--all".
template <class F>
void each_spelling(std::string_view list, F f) {
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t end = list.find(' ', at);
    if (end == std::string_view::npos) end = list.size();
    if (end > at) f(list.substr(at, end - at));
    // At the last piece this goes one past the size, which the loop condition also takes as the
    // end.
    at = end + 1;
  }
}

// The spelling of `list` equal to `word`, as a view of the list; empty when none is.
std::string_view listed(std::string_view list, std::string_view word) {
  // Pieces are not empty, so an empty result can stand for "not listed", and an empty `word`
  // matches nothing.
  std::string_view found;
  each_spelling(list, [&](std::string_view s) {
    if (found.empty() && s == word) found = s;
  });
  return found;
}

// Every program answers these two, and they change nothing.
constexpr Option kAlwaysKnown{"--help --version"};

// An option by its spelling, or by the unique long option it abbreviates.
struct Found {
  // Null when the word names no option, whatever the other fields say.
  const Option* option = nullptr;
  std::string_view spelling;  // the record's own, for an abbreviation the full one
  bool negated = false;
  // Set together with a null option, when an abbreviation fits several options.
  bool ambiguous = false;
};

// The keys are views of the records' own strings and the values point at the records, so the
// records must outlive the index and stay where they are.
struct Index {
  std::unordered_map<std::string_view, const Program*> programs;
  std::vector<const Program*> all;
  // Each record's spellings, its subcommands' too, each to the first option that lists it: an
  // option of a long line is found without walking every list of its program.
  std::unordered_map<const Program*, std::unordered_map<std::string_view, Found>> spellings;
};

// Files the options of `p` and, by recursion, of its subcommands under the address of each record.
// A record that was already filed is left as it is.
void add_spellings(Index& index, const Program& p) {
  auto [mine, added] = index.spellings.try_emplace(&p);
  if (!added) return;
  for (const Option& o : p.options)
    each_spelling(o.spellings, [&, &by = mine->second](std::string_view s) {
      by.try_emplace(s, Found{&o, s});
    });
  // This comes after the last use of `mine`: the recursion inserts into the same map, and a rehash
  // would invalidate that iterator.
  for (const Program& sub : p.subcommands) add_spellings(index, sub);
}

// Only the top records of a family can be found by name; subcommands get their spellings indexed
// here but are reached through their parent. When two records claim one name, the first one added
// keeps it, so the order of the families decides.
void add_all(Index& index, std::span<const Program> family) {
  for (const Program& p : family) {
    index.all.push_back(&p);
    each_spelling(p.names, [&](std::string_view name) { index.programs.emplace(name, &p); });
    add_spellings(index, p);
  }
}

// The local static is built once, even when several threads arrive together, and is read without a
// lock afterwards.
const Index& index() {
  static const Index built = [] {
    Index i;
    for (auto family :
         {file_programs(), text_programs(), git_programs(), archive_programs(), network_programs(),
          build_programs(), system_programs(), runner_programs(), container_programs()})
      add_all(i, family);
    return i;
  }();
  return built;
}

// Looks for a full spelling in three places: the index, the record's own list if the index does
// not hold the record, then the two options that are known everywhere. The index goes by address,
// so a copy of an indexed record takes the slower scan.
Found find_exact(const Program& p, std::string_view spelling) {
  const auto& all = index().spellings;
  if (auto mine = all.find(&p); mine != all.end()) {
    if (auto it = mine->second.find(spelling); it != mine->second.end()) return it->second;
  } else {
    // A record built for one check, outside the families.
    for (const Option& o : p.options)
      if (auto s = listed(o.spellings, spelling); !s.empty()) return {&o, s};
  }
  // A spelling missing from an indexed record also arrives here. Records of style Single accept
  // these two only if they list them themselves.
  if (p.style != Style::Single)
    if (auto s = listed(kAlwaysKnown.spellings, spelling); !s.empty()) return {&kAlwaysKnown, s};
  return {};
}

// Tries the exact spelling, then the git negation, then an abbreviation. The exact match must come
// first: it lets a record list a "--no-" option of its own, with its own kind, before it is read
// as the negation of another.
Found find_long(const Program& p, std::string_view name, bool git) {
  if (auto f = find_exact(p, name); f.option) return f;
  if (git && name.starts_with("--no-")) {
    // For "--no-edit" this becomes "--edit". The next call overwrites the buffer, which does no
    // harm because the spelling returned is a view of the record and not of this string.
    thread_local std::string positive;  // one buffer, not a string per option
    positive.assign("--").append(name.substr(5));
    auto f = find_exact(p, positive);
    // An option that can take a value is not negated this way; the word goes on to the prefix
    // search.
    if (f.option && f.option->arity == Arity::None) return {f.option, f.spelling, true};
  }
  // A unique prefix of one long option stands for it; two or more matches are an error the
  // program reports, and are unknown here.
  Found match;
  // Counts options, not spellings. If one option lists "--color --colour", then "--col" matches
  // twice but counts once, and the later spelling is kept.
  int count = 0;
  auto consider = [&](const Option& o) {
    each_spelling(o.spellings, [&](std::string_view s) {
      // The comparison with the last spelling covers a record that lists "--version" itself: for
      // "--vers" the entry in kAlwaysKnown is then the same text again and does not make it
      // ambiguous.
      if (s.starts_with("--") && s.size() > name.size() && s.starts_with(name) &&
          match.spelling != s) {
        if (match.option != &o) ++count;
        match.option = &o;
        match.spelling = s;
      }
    });
  };
  for (const Option& o : p.options) consider(o);
  consider(kAlwaysKnown);
  if (count > 1) return {nullptr, {}, false, true};
  return count == 1 ? match : Found{};
}

// The reason an option is refused for its kind alone, empty if the kind does not settle it. Writes
// gives none here because weigh still has to look at the path.
std::string_view kind_reason(const Option& o) {
  switch (o.kind) {
    case Kind::Harmless:
    case Kind::Network:
    case Kind::Writes:
      return {};
    case Kind::Delicate:
      return o.why.empty() ? reason::kUnknownOption : o.why;
    case Kind::Program:
      return reason::kRunsProgram;
    case Kind::Code:
      return reason::kRunsCode;
  }
  // Reached only by a value outside the enumeration, which is refused like an unknown option.
  return reason::kUnknownOption;
}

// Whether any word at all may stand where the program reads options and operands: every
// option harmless, operands only read, nothing left to a check.
bool takes_any_word(const Program& p) {
  // A check would have to judge a word whose text is not known, so a record with one qualifies
  // only if it sets check_weighs_any.
  if ((p.check && !p.check_weighs_any) || p.operands != Operands::Read || !p.subcommands.empty() ||
      p.style == Style::Raw)
    return false;
  return std::all_of(p.options.begin(), p.options.end(), [](const Option& o) {
    return o.kind == Kind::Harmless || o.kind == Kind::Network;
  });
}

// Tells "-20" from options: a dash and then digits alone. "-" and "-2k" are not counts.
bool is_count(std::string_view w) {
  return w.size() > 1 && w[0] == '-' &&
         std::all_of(w.begin() + 1, w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Judges the words after one program name against that program's record, once per object. `in_`
// collects what has been read so that checks can look at it, and `out_` holds the verdict so far.
// The record, the words and the context are held by reference or view and must outlive it.
class Judge {
 public:
  // `git` is handed down from a parent record, so that a subcommand whose own style is not Git
  // still reads "--no-" negations. The -1 means that no "--" has been seen.
  Judge(const Program& p, std::span<const Arg> args, CommandContext& c, bool git = false)
      : p_(p),
        args_(args),
        c_(c),
        in_{p, {}, {}, -1, args, c.facts, c.piped, c.input_given, c.written},
        git_(git || p.style == Style::Git) {
    out_.network = p.network;
  }
  // Returns the buffers that `room` borrowed, so that a later Judge can use them again.
  ~Judge() {
    spare::give_back(in_.options);
    spare::give_back(in_.operands);
  }
  Judge(const Judge&) = delete;
  Judge& operator=(const Judge&) = delete;

  Judgement run() {
    // A Raw record has no words sorted for it: its check sees empty options and operands and must
    // go by the words themselves. Without a check it is refused, with its own reason if it has
    // one.
    if (p_.style == Style::Raw) {
      out_.reason = p_.check ? p_.check(in_) : p_.why.empty() ? reason::kUnknownOption : p_.why;
      return out_;
    }
    bool ended = false;
    for (std::size_t i = 0; i < args_.size(); ++i) {
      const Arg& a = args_[i];
      // Before "--", a word with an unknown part is kept as an operand only when both tests below
      // allow it. After "--" it can no longer be an option and is handled with the other operands.
      if (!ended && a.any) {
        // It may become an option, "--", or several words. An option spelled with an expansion
        // ("-m$MSG") may come out as the bare option, which then takes the next word.
        if (!takes_any_word(p_) || a.text.starts_with('-')) return fail(reason::kVariable);
        room(in_.operands, i);
        in_.operands.push_back(a);
        continue;
      }
      // A lone "-" counts as an operand. A count such as "-20" is let in here for records with
      // `numbers`, and is then dropped by the next test unless it follows "--".
      const bool operand =
          ended || a.text == "-" || !a.text.starts_with('-') || (p_.numbers && is_count(a.text));
      if (operand) {
        if (p_.numbers && !ended && is_count(a.text)) continue;
        // The first operand names the subcommand, and the words after it belong to that
        // subcommand's record, so this loop ends here.
        if (p_.operands == Operands::Subcommand && in_.operands.empty()) return subcommand(i);
        // In "CI=1 make" the first word is a setting for the command that follows. It is passed
        // over without counting as an operand, provided its name is on the ordinary list; any
        // other name may change what the command does.
        if (p_.operands == Operands::Command && p_.assignments && !ended &&
            a.text.find('=') != std::string_view::npos) {
          const auto name = a.text.substr(0, a.text.find('='));
          if (!ordinary_variable(name)) return fail(reason::kShellForm);
          continue;
        }
        // `lead` operands belong to the program itself before the command begins. With a lead of
        // 1, "5 make all" keeps "5" and hands over from "make".
        if (p_.operands == Operands::Command &&
            in_.operands.size() == static_cast<std::size_t>(p_.lead))
          return command(i);
        // A word still marked `any` here comes after "--", since earlier ones were settled above.
        // Its text is unknown, so it is accepted only where operands are merely read.
        if (a.any && p_.operands != Operands::Read) return fail(reason::kVariable);
        room(in_.operands, i);
        in_.operands.push_back(a);
        // From the first operand on, later words are operands even if they begin with a dash.
        // Unlike "--", this leaves ended_at at -1.
        if (p_.in_order) ended = true;
        continue;
      }
      if (a.text == "--" && !p_.expression) {
        ended = true;
        // Holds how many operands came before "--": for "a -- b" it is 1.
        in_.ended_at = static_cast<int>(in_.operands.size());
        continue;
      }
      // This may move `i` past a value, so that the loop does not read the value again as an
      // operand. On false the reason is already in out_.
      if (!option(i)) return out_;
    }
    return finish();
  }

 private:
  // Room for what the words left may give, made at the first one: a long line is spared the
  // copies of a growing vector, and a large block's pages are touched only as far as it is
  // filled. Each word is an operand; an option often takes two.
  template <class T>
  void room(std::vector<T>& v, std::size_t at, std::size_t words_each = 1) {
    // With 10 words left and two words to an option this asks for 10 / 2 + 1 = 6 places. It is an
    // estimate and not a limit: push_back can still grow the vector.
    if (v.capacity() == 0) v = spare::lend<T>((args_.size() - at) / words_each + 1);
  }

  // Sets the reason but leaves the network flag as gathered. Helpers that return bool discard the
  // result and let their caller return out_.
  Judgement fail(std::string_view why) {
    out_.reason = why;
    return out_;
  }

  // Reads the option at `i`, with its value; false once the verdict is delicate.
  bool option(std::size_t& i) {
    const std::string_view w = args_[i].text;
    // The whole word is one option here, not a cluster of letters, and abbreviations are not
    // accepted. Without "=", `eq` is npos and substr takes the full word.
    if (p_.style == Style::Single) {
      const auto eq = w.find('=');
      const Found f = find_exact(p_, w.substr(0, eq));
      if (!f.option) return fail(reason::kUnknownOption), false;
      return take(f.option, f.spelling, eq, i, w);
    }
    if (w.starts_with("--")) {
      const auto eq = w.find('=');
      const Found f = find_long(p_, w.substr(0, eq), git_);
      if (!f.option) return fail(reason::kUnknownOption), false;
      // A negated option is accepted without being weighed or added to the options, so `used` does
      // not report it. With a value, as in "--no-edit=1", it is refused.
      if (f.negated) return eq == std::string_view::npos || (fail(reason::kUnknownOption), false);
      return take(f.option, f.spelling, eq, i, w);
    }
    // A cluster of short options, the last of which may take the rest as its value.
    room(in_.options, i, 2);
    // A cluster can add up to one option per letter. With 5 options held, "-abc" asks for 5 + 4 =
    // 9 places. Taking at least double the old capacity keeps a long run of clusters from copying
    // the vector at each one.
    if (const auto need = in_.options.size() + w.size(); in_.options.capacity() < need)
      in_.options.reserve(std::max(need, 2 * in_.options.capacity()));
    for (std::size_t k = 1; k < w.size(); ++k) {
      // This buffer is gone after the turn of the loop; what gets stored is f.spelling, a view of
      // the record.
      char spelled[3] = {'-', w[k], '\0'};
      const Found f = find_exact(p_, std::string_view(spelled, 2));
      if (!f.option) return fail(reason::kUnknownOption), false;
      if (f.option->arity == Arity::None) {
        if (!weigh(*f.option, f.spelling, nullptr, i)) return false;
        continue;
      }
      Arg value;
      bool has = false;
      // In "-n5" the value is "5". It inherits the marks of the whole word, because the unknown
      // part may lie in it.
      if (k + 1 < w.size()) {
        value = {w.substr(k + 1), args_[i].any, args_[i].split};
        has = true;
      } else if (f.option->arity == Arity::Value) {
        // The value is the next word, and without one the option is refused. An option whose value
        // is optional does not look at the next word.
        if (i + 1 >= args_.size()) return fail(reason::kUnknownOption), false;
        value = args_[++i];
        has = true;
      }
      // Whatever followed the letter was its value, so the cluster ends with this option.
      return weigh(*f.option, f.spelling, has ? &value : nullptr, i);
    }
    return true;
  }

  // Finds the value of an option written as a whole word, where `eq` is the place of its first "="
  // or npos, and passes both to weigh.
  bool take(const Option* o, std::string_view spelling, std::size_t eq, std::size_t& i,
            std::string_view w) {
    if (eq != std::string_view::npos) {
      if (o->arity == Arity::None) return fail(reason::kUnknownOption), false;
      // Only the first "=" divides, so "--define=A=B" has the value "A=B". "--out=" gives an empty
      // value, which still counts as given.
      Arg value{w.substr(eq + 1), args_[i].any, args_[i].split};
      return weigh(*o, spelling, &value, i);
    }
    if (o->arity == Arity::Value) {
      if (i + 1 >= args_.size()) return fail(reason::kUnknownOption), false;
      Arg value = args_[++i];
      return weigh(*o, spelling, &value, i);
    }
    // An optional value must be written with "=": in "--color auto" the second word is left for
    // the main loop.
    return weigh(*o, spelling, nullptr, i);
  }

  // Records an option and decides whether it may stand. It is recorded first, so the path check
  // and later checks find it among the options even when the verdict is a refusal.
  bool weigh(const Option& o, std::string_view spelling, const Arg* value, std::size_t at) {
    room(in_.options, at, 2);
    in_.options.push_back({&o, spelling, value ? *value : Arg{}, value != nullptr});
    if (o.kind == Kind::Network) out_.network = true;
    if (auto why = kind_reason(o); !why.empty()) return fail(why), false;
    // "-f.env": a value written against its option is a word of its own to the program.
    if (value && names_private_file(value->text)) return fail(reason::kPrivate), false;
    // A value that may come apart supplies more words after the first, and those could be options
    // or operands, so the record must accept any word.
    if (value && value->split && !takes_any_word(p_)) return fail(reason::kVariable), false;
    if (o.kind == Kind::Writes) {
      // With no value there is no path to check, so an option that writes is refused.
      if (!value) return fail(reason::kWrites), false;
      if (auto why = new_file_check(in_, *value); !why.empty()) return fail(why), false;
      // new_file_check reads this same list through in_, so a second "-o out" in the line is
      // refused as an overwrite.
      if (c_.written) c_.written->push_back(normal_path(value->text));
    }
    return true;
  }

  // Hands the rest of the words to the subcommand's record: for "commit -m x" that record sees "-m
  // x". The parent's `finish` is not run on this path.
  Judgement subcommand(std::size_t i) {
    const Arg& a = args_[i];
    if (a.any) return fail(reason::kVariable);
    const Program* sub = find_subcommand(p_, a.text);
    if (!sub) return fail(reason::kUnknownSubcommand);
    // The parent's check must run here to see the options given before the subcommand, as `run`
    // returns straight after.
    if (p_.check)
      if (auto why = p_.check(in_); !why.empty()) return fail(why);
    Judgement inner = Judge(*sub, args_.subspan(i + 1), c_, git_).run();
    inner.network = inner.network || out_.network;
    return inner;
  }

  // Judges the command that starts at word `i`, after the program's own check of what came before
  // it.
  Judgement command(std::size_t i) {
    if (p_.check)
      if (auto why = p_.check(in_); !why.empty()) return fail(why);
    // One of these options makes the command run in another folder, where relative paths name
    // other files. With the folder left empty, new_file_check refuses everything but /dev/null and
    // tracked_file answers no.
    if (!p_.moves.empty() && used(in_, p_.moves)) {
      const PathFacts elsewhere{{}, c_.facts.tracked_unmodified};
      CommandContext there{elsewhere, c_.piped, c_.input_given, c_.written, c_.depth, c_.line};
      return Judge(p_, args_, there).command_here(i);
    }
    return command_here(i);
  }

  // Judges the command in one of three ways: as a line of text to be parsed again, as words
  // completed by input, or as plain words.
  Judgement command_here(std::size_t i) {
    const auto rest = args_.subspan(i);
    Judgement inner;
    if (p_.joins_line) {
      std::string line;
      // Joining drops the borders between words: "echo" and "a b" become "echo a b", which is then
      // read as shell text. Unknown text could become syntax there, so it is refused.
      for (const Arg& a : rest) {
        if (a.any) return fail(reason::kVariable);
        if (!line.empty()) line += ' ';
        line += a.text;
      }
      // The line runs in sh, which may not be bash: to dash "&>" sends the command before it
      // to the background and opens a redirection of its own.
      if (!c_.line || c_.depth > 8 || line.find("&>") != std::string::npos)
        return fail(reason::kUncertain);
      inner = c_.line(line, c_.facts, c_.depth + 1);
    } else if (p_.input_args) {
      // The words it reads may name any file, a private one too: only a program that shows
      // names and sizes, never what a file holds, is given them.
      constexpr auto kShowsNames = std::to_array<std::string_view>(
          {"echo", "printf", "ls", "dir", "vdir", "stat", "du", "wc", "file", "basename", "dirname",
           "realpath", "readlink", "md5sum", "sha1sum", "sha256sum", "sha512sum", "cksum", "test"});
      // The name is compared as written, so a program given by its path is not accepted here.
      if (std::find(kShowsNames.begin(), kShowsNames.end(), rest.front().text) == kShowsNames.end())
        return fail(reason::kVariable);
      std::vector<Arg> fed(rest.begin(), rest.end());
      // Stands for the words that will come from the input: unknown text and an unknown number of
      // them. The command's record must therefore accept unknown words.
      fed.push_back({"", true, true});
      inner = judge_command(fed, c_);
    } else {
      inner = judge_command(rest, c_);
    }
    inner.network = inner.network || out_.network;
    return inner;
  }

  // Runs once all the words have been read, if no subcommand or command took over: first the
  // record's own check, then the rule for its operands.
  Judgement finish() {
    if (p_.check)
      if (auto why = p_.check(in_); !why.empty()) return fail(why);
    const auto& ops = in_.operands;
    switch (p_.operands) {
      // For the last two this means the line ended before a subcommand or a command was named, so
      // there is nothing further to judge.
      case Operands::Read:
      case Operands::Subcommand:
      case Operands::Command:
        break;
      case Operands::None:
        if (!ops.empty()) return fail(reason::kUnknownOption);
        break;
      case Operands::Write:
        // Each accepted path is recorded before the next is checked, so "x x" is refused at the
        // second word.
        for (const Arg& a : ops)
          if (!write_ok(a)) return out_;
        break;
      case Operands::Last:
        // The last of several operands is the destination: of "a b c" only "c" is checked. A
        // single operand is not checked as a target.
        if (ops.size() >= 2 && !write_ok(ops.back())) return out_;
        break;
      case Operands::Code:
        if (!ops.empty()) return fail(p_.why.empty() ? reason::kRunsCode : p_.why);
        break;
      case Operands::Delicate:
        if (!ops.empty()) return fail(p_.why.empty() ? reason::kUnknownOption : p_.why);
        break;
    }
    return out_;
  }

  // Checks one operand as a file to be created and records it if it passes; otherwise the reason
  // is left in out_ for the caller to return.
  bool write_ok(const Arg& a) {
    if (auto why = new_file_check(in_, a); !why.empty()) return fail(why), false;
    if (c_.written) c_.written->push_back(normal_path(a.text));
    return true;
  }

  const Program& p_;
  std::span<const Arg> args_;
  // Shared with the judges nested below, which add their own written paths to it.
  CommandContext& c_;
  Invocation in_;
  const bool git_;
  Judgement out_;
};

// Compares whole path components: "src/a" is under "src", "src2" is not. Both paths should have
// gone through normal_path, so that equal places have equal text.
bool under(std::string_view path, std::string_view base) {
  return path == base || base == "." ||
         (path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/');
}

// A project's own program started from its path when its repository tracks it unmodified:
// its words are its own business, but a word the shell rewrites is not known.
constexpr std::string_view project_program_check(const Invocation& in) {
  for (const Arg& a : in.words)
    if (a.any) return reason::kVariable;
  return {};
}
// Takes the place of a record for a project's own program. Being Raw, it leaves its words unsorted
// and the verdict to the check alone.
constexpr Program kProjectProgram{.names = "", .style = Style::Raw, .check = project_program_check};

// Names on the way to a file that make writing it plant code or change a repository.
constexpr auto kGuarded = std::to_array<std::string_view>(
    {".bashrc",   ".bash_profile", ".bash_login", ".bash_logout",     ".profile",   ".zshrc",
     ".zprofile", ".zshenv",       ".zlogin",     ".zlogout",         ".inputrc",   ".xprofile",
     ".xinitrc",  ".xsessionrc",   ".envrc",      ".npmrc",           ".gitconfig", ".ssh",
     ".git",      ".config",       ".local",      ".pam_environment", "crontab",    "autostart"});

// A name added here may be set in front of a command, and through session_variable it also counts
// as one whose value may be shown.
constexpr auto kOrdinaryVariables = std::to_array<std::string_view>({"NODE_ENV",
                                                                     "CI",
                                                                     "DEBUG",
                                                                     "RUST_LOG",
                                                                     "RUST_BACKTRACE",
                                                                     "PORT",
                                                                     "HOST",
                                                                     "LANG",
                                                                     "LC_ALL",
                                                                     "LANGUAGE",
                                                                     "TZ",
                                                                     "NO_COLOR",
                                                                     "FORCE_COLOR",
                                                                     "TERM",
                                                                     "COLUMNS",
                                                                     "LINES",
                                                                     "GOOS",
                                                                     "GOARCH",
                                                                     "CGO_ENABLED",
                                                                     "CARGO_TERM_COLOR",
                                                                     "PYTHONUNBUFFERED",
                                                                     "PYTHONDONTWRITEBYTECODE",
                                                                     "VERBOSE",
                                                                     "CLICOLOR"});

// The variables a terminal holds whose value is a place or a setting of the session. Any
// other may hold what the person keeps out of sight (a token exported at start-up) or name a
// private file (HISTFILE, KUBECONFIG), which the line would then show.
constexpr auto kKnownVariables = std::to_array<std::string_view>({"HOME",
                                                                  "USER",
                                                                  "LOGNAME",
                                                                  "PWD",
                                                                  "OLDPWD",
                                                                  "SHELL",
                                                                  "PATH",
                                                                  "TMPDIR",
                                                                  "HOSTNAME",
                                                                  "EDITOR",
                                                                  "VISUAL",
                                                                  "PAGER",
                                                                  "DISPLAY",
                                                                  "SHLVL",
                                                                  "UID",
                                                                  "EUID",
                                                                  "OSTYPE",
                                                                  "HOSTTYPE",
                                                                  "MACHTYPE",
                                                                  "BASH_VERSION",
                                                                  "XDG_CONFIG_HOME",
                                                                  "XDG_DATA_HOME",
                                                                  "XDG_CACHE_HOME",
                                                                  "XDG_STATE_HOME",
                                                                  "XDG_RUNTIME_DIR",
                                                                  "XDG_SESSION_TYPE",
                                                                  "XDG_CURRENT_DESKTOP",
                                                                  "VIRTUAL_ENV",
                                                                  "CONDA_PREFIX",
                                                                  "CONDA_DEFAULT_ENV",
                                                                  "GOPATH",
                                                                  "GOROOT",
                                                                  "JAVA_HOME",
                                                                  "CARGO_HOME",
                                                                  "RUSTUP_HOME",
                                                                  "NVM_DIR",
                                                                  "PYENV_ROOT"});

}  // namespace

bool lists(std::string_view list, std::string_view word) {
  return !listed(list, word).empty();
}

// The comparison is exact and case matters.
bool ordinary_variable(std::string_view name) {
  return std::find(kOrdinaryVariables.begin(), kOrdinaryVariables.end(), name) !=
         kOrdinaryVariables.end();
}

bool session_variable(std::string_view name) {
  return ordinary_variable(name) ||
         std::find(kKnownVariables.begin(), kKnownVariables.end(), name) != kKnownVariables.end();
}

// Works on the text alone: ".//src/" becomes "src" and "./" becomes ".", while "/" stays. Inner
// "./" and ".." are kept, and links are not resolved.
std::string normal_path(std::string_view p) {
  while (p.starts_with("./")) {
    p.remove_prefix(2);
    while (p.starts_with('/')) p.remove_prefix(1);
  }
  while (p.size() > 1 && p.ends_with('/')) p.remove_suffix(1);
  if (p.empty()) return ".";
  return std::string(p);
}

bool used(const Invocation& in, std::string_view spellings) {
  return value_of(in, spellings) != nullptr;
}

// The last use wins when an option is repeated. An option given without a value yields a pointer
// to an empty Arg, so null means it was not given. Options are stored under the spelling found, so
// `spellings` must name both the short and the long form. The pointer leads into in.options.
const Arg* value_of(const Invocation& in, std::string_view spellings) {
  const Arg* found = nullptr;
  for (const Seen& s : in.options)
    if (lists(spellings, s.spelling)) found = &s.value;
  return found;
}

std::string_view new_file_check(const Invocation& in, const Arg& path) {
  return new_file_check(in.facts, in.written, path);
}

// Empty when `path` would be a new file inside the session folder. The text is tested first, then
// the paths this line has already written, then the disk.
std::string_view new_file_check(const PathFacts& facts, const std::vector<std::string>* written,
                                const Arg& path) {
  if (path.any) return reason::kVariable;
  const std::string_view p = path.text;
  // This comes before the tests that refuse absolute paths and an unknown folder, which would
  // otherwise catch it.
  if (p == "/dev/null") return {};
  if (facts.folder.empty()) return reason::kOverwrites;
  if (p.empty() || p.starts_with('/') || p.starts_with('~') || p.starts_with('-'))
    return reason::kOverwrites;
  std::filesystem::path rel(p);
  // Every component counts, not just the last: "sub/.git/hooks/x" is refused for ".git".
  for (const auto& part : rel) {
    const std::string s = part.string();
    if (s == "..") return reason::kOverwrites;
    if (std::find(kGuarded.begin(), kGuarded.end(), s) != kGuarded.end()) return reason::kStartup;
  }
  const std::string normal = normal_path(p);
  // An earlier part of the line may create these files before this one is written, and the disk
  // does not show that yet. Both directions matter: after "out", "out/a" is refused, and after
  // "out/a", so is "out".
  if (written)
    for (const auto& w : *written)
      if (under(normal, w) || under(w, normal)) return reason::kOverwrites;
  std::error_code ec;
  // The link itself is examined and not its target, so a dangling link counts as something that
  // exists.
  auto st = std::filesystem::symlink_status(facts.folder / rel, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return reason::kOverwrites;
  if (!ec && st.type() != std::filesystem::file_type::not_found) return reason::kOverwrites;
  // A folder on the way that is a link elsewhere takes the file out of the session folder.
  const auto base = std::filesystem::weakly_canonical(facts.folder, ec);
  if (ec) return reason::kOverwrites;
  // The parent is resolved because the file does not exist yet; folders still to be made are kept
  // as text after the part that exists.
  const auto parent = std::filesystem::weakly_canonical((facts.folder / rel).parent_path(), ec);
  if (ec) return reason::kOverwrites;
  // The comparison goes by component and must use up the whole of `base`: with "/w/app",
  // "/w/app/src" is inside and "/w/app2" is not.
  const auto inside = std::mismatch(base.begin(), base.end(), parent.begin(), parent.end());
  if (inside.first != base.end()) return reason::kOverwrites;
  return {};
}

// Decides whether a program that walks the tree at `root` could meet a private file. `hidden` says
// that it enters dotted names, `links` that links matter to it.
std::string_view tree_check(const Invocation& in, const Arg& root, bool hidden, bool links) {
  if (root.any) return reason::kVariable;
  const std::string_view t = root.text;
  const auto& folder = in.facts.folder;
  std::filesystem::path rel(t);
  if (t.starts_with('/')) {
    // A folder given by its full name may still be the session's own.
    const auto inside = rel.lexically_normal().lexically_relative(folder);
    if (folder.empty() || inside.empty() || *inside.begin() == "..") return reason::kPrivate;
    rel = inside;
  }
  if (t.starts_with('~')) return reason::kPrivate;
  for (const auto& part : rel)
    if (part == "..") return reason::kPrivate;
  if (folder.empty()) return {};  // nothing is known of its files
  std::error_code ec;
  const auto start = folder / rel;
  if (names_private_file(t)) return reason::kPrivate;
  // A single file has nothing below it to walk, and its name has just been tested.
  if (!std::filesystem::is_directory(start, ec)) return {};
  // Each entry below it, as the program meets them; a link leads anywhere.
  int budget = 20000;
  std::filesystem::recursive_directory_iterator it(
      start, std::filesystem::directory_options::skip_permission_denied, ec),
      end;
  if (ec) return reason::kPrivate;
  for (; it != end; it.increment(ec)) {
    // The budget bounds the time spent on a huge tree: after 20000 entries, skipped ones included,
    // the answer is a refusal and not a guess.
    if (ec || --budget < 0) return reason::kPrivate;
    const std::string name = it->path().filename().string();
    // The repository's own folder: `git remote -v` shows its settings as well.
    if (name == ".git" || (!hidden && name.starts_with('.'))) {
      // Has to be called before the iterator moves on, or the walk would enter the folder that is
      // being skipped.
      it.disable_recursion_pending();
      continue;
    }
    if (is_private_child(it->path().parent_path(), name)) return reason::kPrivate;
    if (links && it->is_symlink(ec)) return reason::kPrivate;
  }
  return {};
}

// True only for a relative path without ".." that the given callback reports as tracked and
// unmodified. A missing callback is tested for before the call and means no.
bool tracked_file(const PathFacts& facts, std::string_view path) {
  if (facts.folder.empty() || !facts.tracked_unmodified || path.empty()) return false;
  if (path.starts_with('/') || path.starts_with('~')) return false;
  std::filesystem::path rel(path);
  for (const auto& part : rel)
    if (part == "..") return false;
  return facts.tracked_unmodified(facts.folder / rel);
}

// Judges `args` as if they were given to `program`, in the setting of another invocation. It works
// on a copy of the written paths, so what this trial adds does not reach the real list. Only the
// reason is returned, not the network flag.
std::string_view judge_as(const Program& program, std::span<const Arg> args,
                          const Invocation& like) {
  std::vector<std::string> written;
  if (like.written) written = *like.written;
  CommandContext c{like.facts, like.piped, like.input_given, &written};
  return Judge(program, args, c).run().reason;
}

const Program* find_program(std::string_view name) {
  const auto& i = index();
  auto it = i.programs.find(name);
  return it == i.programs.end() ? nullptr : it->second;
}

std::vector<const Program*> all_programs() {
  return index().all;
}

// Looks one level down; deeper subcommands are found as each nested Judge asks in turn.
const Program* find_subcommand(const Program& program, std::string_view name) {
  for (const Program& s : program.subcommands)
    if (lists(s.names, name)) return &s;
  return nullptr;
}

Judgement judge_command(std::span<const Arg> words, CommandContext& c) {
  if (words.empty()) return {};
  const Arg& program = words.front();
  if (program.any) return {reason::kVariable};
  // All words are tested, the program name included, before any record is consulted, so no record
  // can allow a private file.
  for (const Arg& a : words)
    if (names_private_file(a.text) || (a.any && pattern_may_name_private(c.facts.folder, a.text)))
      return {reason::kPrivate};
  std::string_view name = program.text;
  const Program* record = nullptr;
  // A name with a slash starts that very file, so a known last component is not enough to go by.
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
    const std::string normal = normal_path(name);
    // If this line writes the file or a folder above it, what would run is no longer what the
    // repository tracks.
    if (c.written)
      for (const auto& w : *c.written)
        if (under(normal, w)) return {reason::kPathProgram};
    if (!tracked_file(c.facts, name)) return {reason::kPathProgram};
    record = find_program(name.substr(slash + 1));
    // A tracked file that merely shares the name of a known program is judged as the project's
    // own. A record is used for it only if it is marked `builds`.
    if (!record || !record->builds) record = &kProjectProgram;
  } else {
    record = find_program(name);
  }
  if (!record) return {reason::kUnknownProgram};
  // Counts commands nested in commands through the shared context, which bounds the recursion on a
  // long chain of programs that start one another.
  if (++c.depth > 64) return {reason::kUncertain};
  Judgement j = Judge(*record, words.subspan(1), c).run();
  --c.depth;
  return j;
}

}  // namespace tevask::policy
