#include "policy/bash_reading.hpp"

#include <tree_sitter/api.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "policy/spare.hpp"

extern "C" const TSLanguage* tree_sitter_bash(void);

namespace tevask::policy {
namespace {

using namespace std::string_view_literals;

// Words bash takes for its own grammar when they stand first in a command.
constexpr auto kReserved = std::to_array<std::string_view>(
    {"if", "then", "else", "elif",     "fi",   "case",   "esac", "for", "select", "while", "until",
     "do", "done", "in",   "function", "time", "coproc", "{",    "}",   "!",      "[[",    "]]"});

// And the builtins that take assignments as arguments, which the grammar reads as such.
constexpr auto kDeclarations =
    std::to_array<std::string_view>({"export", "declare", "typeset", "local", "readonly", "unset"});

// The first characters of those words: every command's first word is tested, and most start
// with another.
constexpr auto kReservedFirst = [] {
  std::array<bool, 256> first{};
  for (std::string_view w : kReserved) first[static_cast<unsigned char>(w[0])] = true;
  for (std::string_view w : kDeclarations) first[static_cast<unsigned char>(w[0])] = true;
  return first;
}();

constexpr std::size_t kLongestReserved = [] {
  std::size_t n = 0;
  for (std::string_view w : kReserved) n = std::max(n, w.size());
  for (std::string_view w : kDeclarations) n = std::max(n, w.size());
  return n;
}();

bool is_reserved(std::string_view w) {
  if (w.empty() || w.size() > kLongestReserved || !kReservedFirst[static_cast<unsigned char>(w[0])])
    return false;
  return std::find(kReserved.begin(), kReserved.end(), w) != kReserved.end() ||
         std::find(kDeclarations.begin(), kDeclarations.end(), w) != kDeclarations.end();
}

bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_name_char(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9');
}

// "NAME" or "NAME+" before the "=" of an assignment.
bool assignment_head(std::string_view head) {
  if (head.ends_with('+')) head.remove_suffix(1);
  return !head.empty() && is_name_start(head[0]) &&
         std::all_of(head.begin(), head.end(), is_name_char);
}

// Lines longer than this are parsed with a watch that stops the parser at its first syntax
// error: its error recovery can cost more than linear time, and a line with an error is
// delicate whatever follows. Shorter lines are parsed whole, the recovery being cheap on them.
constexpr std::size_t kWatchedLength = 512;

// Characters PowerShell reads as quotes or dashes; a line holding one is no plain line for it.
bool powershell_look_alike(char32_t c) {
  return (c >= 0x2013 && c <= 0x2015) || (c >= 0x2018 && c <= 0x201E);
}

bool is_identifier(std::string_view w) {
  return !w.empty() && is_name_start(w[0]) && std::all_of(w.begin(), w.end(), is_name_char);
}

// The length of a parameter expansion that starts at `at` inside double quotes, when it is one
// of the plain forms: "$name", "${name}", and "${name}" with a pattern removed ("%", "%%", "#",
// "##") made of ordinary characters; 0 for anything else.
std::size_t plain_expansion(std::string_view s, std::size_t at) {
  std::size_t k = at + 1;
  if (k < s.size() && is_name_start(s[k])) {
    while (k < s.size() && is_name_char(s[k])) ++k;
    return k - at;
  }
  if (k >= s.size() || s[k] != '{') return 0;
  ++k;
  const std::size_t name = k;
  while (k < s.size() && is_name_char(s[k])) ++k;
  if (!is_identifier(s.substr(name, k - name))) return 0;
  if (k < s.size() && (s[k] == '%' || s[k] == '#')) {
    const char op = s[k++];
    if (k < s.size() && s[k] == op) ++k;
    while (k < s.size() &&
           (is_name_char(s[k]) || std::string_view("._*/-").find(s[k]) != std::string_view::npos))
      ++k;
  }
  return k < s.size() && s[k] == '}' ? k + 1 - at : 0;
}

constexpr auto kPlainWordChars = [] {
  std::array<bool, 256> plain{};
  for (unsigned char c = 0; c < 128; ++c)
    plain[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-_./,:@%+=").find(static_cast<char>(c)) != std::string_view::npos;
  return plain;
}();

bool plain_word_char(char c) {
  return kPlainWordChars[static_cast<unsigned char>(c)];
}

// The plain subset: every character means itself to bash, but for blanks, the quotes, globs,
// the listed operators, and, in lines the grammar parses whole, plain parameter expansions in
// double quotes and `for NAME in WORDS; do COMMANDS; done`. Anything else gives nothing, and the
// grammar reads the line.
class PlainReader {
  // What ended the command before: the end of the line, ";", "&&" or "||", "|".
  enum class Op : std::uint8_t { End, Semicolon, AndOr, Pipe };
  // Where a `for` loop stands: its header, before its "do", its body, after its "done".
  enum class Loop : std::uint8_t { None, Header, Do, Body, After };

 public:
  explicit PlainReader(std::string_view s, bool extended) : s_(s), extended_(extended) {
    reading_.commands.reserve(4);
  }

  std::optional<PlainLine> run() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == ' ') {
        if (!end_word()) return std::nullopt;
        ++i_;
      } else if (c == '|' || c == ';' || c == '&') {
        if (!operator_at(c)) return std::nullopt;
      } else if (c == '>') {
        if (!redirect_at()) return std::nullopt;
      } else if (c == '\'' || c == '"') {
        if (quoted(c)) continue;
        // A quote that nothing closes leaves bash waiting for the rest of the line; the
        // grammar reads such a line as an error, and so does this reader.
        if (!unclosed_) return std::nullopt;
        Reading unreadable;
        unreadable.certain = false;
        return PlainLine{std::move(unreadable)};
      } else if (c == '*' || c == '?') {
        start_word();
        word_.text += c;
        word_.certain = false;
        word_.split = true;
        ++i_;
      } else if (plain_word_char(c)) {
        plain_run();
      } else if (static_cast<unsigned char>(c) >= 0x80) {
        auto d = utf8::decode(s_, i_);
        if (d.kind != utf8::Sequence::Kind::Valid || text::is_white_space(d.scalar) ||
            powershell_look_alike(d.scalar))
          return std::nullopt;
        start_word();
        word_.text.append(s_.substr(i_, d.length));
        i_ += d.length;
      } else {
        return std::nullopt;
      }
    }
    if (!end_command(Op::End) || loop_ != Loop::None) return std::nullopt;
    return PlainLine{std::move(reading_), same_to_powershell_};
  }

 private:
  // A run of ordinary characters, taken whole. The first "=" that does not start the word may
  // end the name of an assignment.
  void plain_run() {
    const bool continued = in_word_;
    start_word();
    std::size_t end = i_;
    while (end < s_.size() && plain_word_char(s_[end])) ++end;
    std::string_view run = s_.substr(i_, end - i_);
    if (!quoted_ && !eq_seen_) {
      const std::size_t eq = run.find('=', continued ? 0 : 1);
      if (eq != std::string_view::npos) {
        word_.text.append(run.substr(0, eq));
        eq_seen_ = true;
        assignment_ = assignment_head(word_.text);
        run.remove_prefix(eq);
      }
    }
    word_.text.append(run);
    i_ = end;
  }

  void start_word() {
    if (in_word_) return;
    in_word_ = true;
    word_ = {};
    word_from_ = i_;
    quoted_ = eq_seen_ = assignment_ = false;
  }

  // A reserved word with quotes glued after it ("done'x'") is no reserved word to bash, but the
  // grammar reads the keyword first; such a word is left to the grammar.
  bool keyword_glued_to_quote() const {
    if (!quoted_) return false;
    const std::string_view raw = s_.substr(word_from_, i_ - word_from_);
    const std::size_t quote = raw.find_first_of("'\"");
    return quote != 0 && is_reserved(raw.substr(0, quote));
  }

  bool end_word() {
    if (!in_word_) return true;
    in_word_ = false;
    if (loop_ == Loop::Header) return header_word();
    if (loop_ == Loop::Do || loop_ == Loop::After) return keyword();
    if (cmd_.words.empty() && !target_ && keyword_glued_to_quote()) return false;
    if (target_) {
      cmd_.redirects.push_back({*target_, std::move(word_)});
      target_.reset();
    } else if (cmd_.words.empty() && assignment_) {
      cmd_.assignments.push_back(std::move(word_));
    } else {
      if (cmd_.words.empty() && is_reserved(word_.text)) return keyword();
      if (cmd_.words.capacity() == 0)
        cmd_.words.reserve(8);  // one allocation for most commands
      else if (cmd_.words.size() == 8 && cmd_.words.capacity() == 8)
        grow_words();
      cmd_.words.push_back(std::move(word_));
    }
    return true;
  }

  // A command that outgrows its first few words gets room for one more than the blanks before
  // the next operator: a guess (a quoted operator ends it early), never less than doubling, and
  // made once, so no text is looked at twice.
  void grow_words() {
    std::size_t blanks = 0;
    for (std::size_t k = i_; k < s_.size() && s_[k] != '|' && s_[k] != ';' && s_[k] != '&'; ++k)
      blanks += s_[k] == ' ' ? 1 : 0;
    auto more = spare::lend<Word>(8 + std::max<std::size_t>(8, blanks + 1));
    std::move(cmd_.words.begin(), cmd_.words.end(), std::back_inserter(more));
    cmd_.words = std::move(more);
  }

  // A reserved word where a command starts: only those of a plain `for` loop are read, bare.
  bool keyword() {
    const bool bare = !quoted_ && word_.certain && cmd_.words.empty() && cmd_.assignments.empty() &&
                      cmd_.redirects.empty();
    if (!bare || !extended_) return false;
    if (word_.text == "for" && loop_ == Loop::None && !piped_) {
      reading_.compound = true;
      loop_ = Loop::Header;
      header_words_ = 0;
      return true;
    }
    if (word_.text == "do" && loop_ == Loop::Do) {
      loop_ = Loop::Body;
      body_from_ = reading_.commands.size();
      return true;
    }
    if (word_.text == "done" && loop_ == Loop::Body && last_op_ == Op::Semicolon &&
        reading_.commands.size() > body_from_) {
      loop_ = Loop::After;
      same_to_powershell_ = false;
      return true;
    }
    return false;
  }

  // The name, "in", and the words the loop gives the name, which run nothing.
  bool header_word() {
    const int k = header_words_++;
    if (k == 0) return !quoted_ && is_identifier(word_.text) && !is_reserved(word_.text);
    if (k == 1) return !quoted_ && word_.text == "in";
    return quoted_ || !is_reserved(word_.text);
  }

  // Ends the command before an operator, or the line.
  bool end_command(Op op) {
    const Op before = last_op_;
    if (!end_word() || target_) return false;
    last_op_ = op;
    switch (loop_) {
      case Loop::Header:
        if (op != Op::Semicolon || header_words_ < 3) return false;
        loop_ = Loop::Do;
        return true;
      case Loop::Do:
        return false;
      case Loop::After:
        if (op == Op::Pipe) return false;
        loop_ = Loop::None;
        return true;
      case Loop::None:
      case Loop::Body:
        break;
    }
    if (cmd_.words.empty() && cmd_.assignments.empty() && cmd_.redirects.empty())
      return op == Op::End && before == Op::Semicolon && loop_ == Loop::None;  // "ls;"
    cmd_.piped = piped_;
    reading_.commands.push_back(std::move(cmd_));
    cmd_ = {};
    piped_ = op == Op::Pipe;
    return true;
  }

  bool operator_at(char c) {
    const char next = i_ + 1 < s_.size() ? s_[i_ + 1] : '\0';
    if (c == '&') {
      if (next == '>') return redirect_at();
      if (next != '&') return false;  // a job in the background
      i_ += 2;
      return end_command(Op::AndOr) && more_follows();
    }
    if (c == ';') {
      if (next == ';' || next == '&') return false;
      ++i_;
      return end_command(Op::Semicolon);
    }
    if (next == '&') return false;  // "|&"
    const bool doubled = next == '|';
    i_ += doubled ? 2 : 1;
    return end_command(doubled ? Op::AndOr : Op::Pipe) && more_follows();
  }

  // These operators end no line: bash would wait for the rest.
  bool more_follows() const { return s_.find_first_not_of(' ', i_) != std::string_view::npos; }

  bool redirect_at() {
    if (loop_ != Loop::None && loop_ != Loop::Body) return false;
    // A word of digits written right before ">" names the descriptor.
    if (in_word_) {
      const bool digits = !quoted_ && !word_.text.empty() &&
                          std::all_of(word_.text.begin(), word_.text.end(),
                                      [](char d) { return d >= '0' && d <= '9'; });
      if (digits)
        in_word_ = false;
      else if (!end_word())
        return false;
    }
    if (target_) return false;
    RedirectKind kind = RedirectKind::Write;
    if (s_[i_] == '&') ++i_;  // "&>"
    ++i_;
    if (i_ < s_.size() && s_[i_] == '>') {
      kind = RedirectKind::Append;
      ++i_;
    } else if (i_ < s_.size() && (s_[i_] == '&' || s_[i_] == '|')) {
      if (s_[i_] == '|' || (i_ >= 2 && s_[i_ - 2] == '&')) return false;
      ++i_;
      std::size_t end = i_;
      while (end < s_.size() && s_[end] >= '0' && s_[end] <= '9') ++end;
      if (end == i_ && end < s_.size() && s_[end] == '-') ++end;
      if (end == i_ || (end < s_.size() && s_[end] != ' ')) return false;
      cmd_.redirects.push_back({RedirectKind::Duplicate, {std::string(s_.substr(i_, end - i_))}});
      i_ = end;
      return true;
    }
    while (i_ < s_.size() && s_[i_] == ' ') ++i_;
    if (i_ >= s_.size()) return false;
    const char t = s_[i_];
    if (!plain_word_char(t) && t != '\'' && t != '"' && static_cast<unsigned char>(t) < 0x80)
      return false;
    target_ = kind;
    return true;
  }

  bool quoted(char q) {
    const std::size_t close = s_.find(q, i_ + 1);
    if (close == std::string_view::npos) {
      unclosed_ = true;
      return false;
    }
    std::string_view inside = s_.substr(i_ + 1, close - i_ - 1);
    bool expands = false;
    for (std::size_t k = 0; k < inside.size();) {
      const char c = inside[k];
      if (static_cast<unsigned char>(c) >= 0x80) {
        auto d = utf8::decode(inside, k);
        if (d.kind != utf8::Sequence::Kind::Valid || powershell_look_alike(d.scalar)) return false;
        k += d.length;
        continue;
      }
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
      if (q == '"' && c == '$' && extended_) {
        const std::size_t n = plain_expansion(inside, k);
        if (n == 0) return false;
        expands = true;
        k += n;
        continue;
      }
      // Inside double quotes these still mean more than themselves (to bash or to PowerShell);
      // inside single quotes only PowerShell's doubled quote would, and it cannot occur here.
      if (q == '"' && std::string_view("$`\\!").find(c) != std::string_view::npos) return false;
      ++k;
    }
    start_word();
    quoted_ = true;
    if (expands) {
      word_.certain = false;
      same_to_powershell_ = false;
    }
    word_.text.append(inside);
    i_ = close + 1;
    return true;
  }

  std::string_view s_;
  const bool extended_;
  std::size_t i_ = 0;
  std::size_t word_from_ = 0;  // where the word being read starts
  Reading reading_;
  bool same_to_powershell_ = true;
  Loop loop_ = Loop::None;
  int header_words_ = 0;
  std::size_t body_from_ = 0;  // the first command of the loop's body
  Op last_op_ = Op::End;
  Command cmd_;
  Word word_;
  bool in_word_ = false, quoted_ = false, eq_seen_ = false, assignment_ = false;
  bool piped_ = false;
  std::optional<RedirectKind> target_;
  bool unclosed_ = false;
};

// ---- The grammar ----------------------------------------------------------------------------

struct Parser {
  TSParser* parser = ts_parser_new();
  std::size_t cancel = 0;
  Parser() {
    ts_parser_set_language(parser, tree_sitter_bash());
    ts_parser_set_cancellation_flag(parser, &cancel);
  }
  ~Parser() { ts_parser_delete(parser); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
};

// The watch on a long line: the parser formats every message it hands a logger, one or more
// per character, so the watch leaves at the first error it sees. The parser stops at its next
// check of the flag; what it would log until then could only raise the flag again.
void watch_errors(void* payload, TSLogType type, const char* message) {
  if (type != TSLogTypeParse) return;
  std::string_view m(message);
  if (m.starts_with("detect_error") || m.starts_with("recover") || m.starts_with("skip_token")) {
    auto& p = *static_cast<Parser*>(payload);
    p.cancel = 1;
    ts_parser_set_logger(p.parser, TSLogger{nullptr, nullptr});
  }
}

// The children of a node in order, walked with a tree cursor: asking a node for its i-th child
// walks from its first child each time, which makes a loop over them quadratic.
class Children {
 public:
  Children(TSNode n, bool named) : named_(named), cursor_(ts_tree_cursor_new(n)) {
    more_ = ts_tree_cursor_goto_first_child(&cursor_);
    skip();
  }
  ~Children() { ts_tree_cursor_delete(&cursor_); }
  Children(const Children&) = delete;
  Children& operator=(const Children&) = delete;

  bool next(TSNode& out) {
    if (!more_) return false;
    out = ts_tree_cursor_current_node(&cursor_);
    more_ = ts_tree_cursor_goto_next_sibling(&cursor_);
    skip();
    return true;
  }

 private:
  void skip() {
    while (more_ && named_ && !ts_node_is_named(ts_tree_cursor_current_node(&cursor_)))
      more_ = ts_tree_cursor_goto_next_sibling(&cursor_);
  }
  bool named_;
  TSTreeCursor cursor_;
  bool more_ = false;
};

class Walker {
 public:
  explicit Walker(std::string_view src) : src_(src) {}

  Reading run(TSNode root) {
    scan(root);
    if (out_.certain) statement(root, false);
    return std::move(out_);
  }

 private:
  std::string_view type(TSNode n) const { return ts_node_type(n); }
  std::string_view text(TSNode n) const {
    const auto b = ts_node_start_byte(n), e = ts_node_end_byte(n);
    return src_.substr(b, e - b);
  }

  // What makes the whole line uncertain wherever it stands: a command run to fill in a word.
  // A tree nested deeper than kDeepest is not followed (the walk recurses) and is uncertain.
  static constexpr int kDeepest = 256;

  void scan(TSNode n, int depth = 0) {
    if (depth > kDeepest) {
      out_.certain = false;
      return;
    }
    const auto t = type(n);
    if (t == "command_substitution" || t == "process_substitution") {
      out_.certain = false;
      return;
    }
    Children kids(n, true);
    for (TSNode c; out_.certain && kids.next(c);) scan(c, depth + 1);
  }

  static bool is_statement(std::string_view t) {
    constexpr auto kStatements = std::to_array<std::string_view>({"program",
                                                                  "list",
                                                                  "compound_statement",
                                                                  "subshell",
                                                                  "do_group",
                                                                  "else_clause",
                                                                  "elif_clause",
                                                                  "if_statement",
                                                                  "while_statement",
                                                                  "case_statement",
                                                                  "case_item",
                                                                  "negated_command",
                                                                  "function_definition",
                                                                  "c_style_for_statement",
                                                                  "for_statement",
                                                                  "test_command",
                                                                  "redirected_statement",
                                                                  "pipeline",
                                                                  "command",
                                                                  "declaration_command",
                                                                  "unset_command",
                                                                  "variable_assignment",
                                                                  "variable_assignments"});
    return std::find(kStatements.begin(), kStatements.end(), t) != kStatements.end();
  }

  void children(TSNode n, bool piped) {
    Children kids_c(n, true);
    for (TSNode c; kids_c.next(c);) {
      if (is_statement(type(c))) statement(c, piped);
    }
  }

  void statement(TSNode n, bool piped) {
    const auto t = type(n);
    if (t == "command") return command(n, piped);
    if (t != "program" && t != "list" && t != "pipeline" && t != "redirected_statement" &&
        t != "comment" && t != "variable_assignment" && t != "variable_assignments")
      out_.compound = true;
    // A job sent to the background ("ls & rm x") runs beside what follows it.
    if (t == "program" || t == "list") {
      Children all(n, false);
      for (TSNode c; all.next(c);)
        if (type(c) == "&") out_.compound = true;
    }
    if (t == "pipeline") {
      Children kids_c(n, true);
      bool after_first = false;
      for (TSNode c; kids_c.next(c); after_first = true) {
        if (is_statement(type(c))) statement(c, piped || after_first);
      }
      return;
    }
    if (t == "redirected_statement") return redirected(n, piped);
    if (t == "declaration_command" || t == "unset_command") return declaration(n, piped);
    if (t == "variable_assignment" || t == "variable_assignments") {
      Command c;
      c.piped = piped;
      if (t == "variable_assignment") {
        c.assignments.push_back(assignment(n));
      } else {
        Children kids(n, true);
        for (TSNode a; kids.next(a);) c.assignments.push_back(assignment(a));
      }
      out_.commands.push_back(std::move(c));
      return;
    }
    if (t == "test_command") return;  // an expression; substitutions were scanned
    if (t == "comment") return;
    if (is_statement(t)) return children(n, piped);
    out_.certain = false;
  }

  void redirected(TSNode n, bool piped) {
    std::vector<Redirect> redirects;
    std::vector<TSNode> continued;  // what follows a here-document's start on its line
    std::vector<Word> rest;         // words after a redirection's target: arguments
    bool simple = false;            // the statement redirected is one simple command
    const std::size_t first = out_.commands.size();
    std::uint32_t statement_end = 0;   // where a simple command just read ends, 0 otherwise
    std::uint32_t statement_last = 0;  // where its last word starts
    Children kids_c(n, true);
    for (TSNode c; kids_c.next(c);) {
      const auto t = type(c);
      if (t == "file_redirect" || t == "herestring_redirect" || t == "heredoc_redirect") {
        // "cat 0<f": the digits right before the operator name the descriptor, not a word.
        // The grammar may hand a list ("ls && cat 0<f") the redirection of its last command.
        if (statement_end != 0 && statement_end == ts_node_start_byte(c) &&
            out_.commands.size() > first && !out_.commands.back().words.empty() &&
            descriptor(out_.commands.back().words.back()) &&
            raw_digits(statement_last, statement_end))
          out_.commands.back().words.pop_back();
        if (!rest.empty() && rest_end_ == ts_node_start_byte(c) && descriptor(rest.back()) &&
            raw_digits(rest_start_, rest_end_))
          rest.pop_back();
        statement_end = 0;
        rest_start_ = rest_end_ = 0;
        redirects.push_back(redirect(c, &rest));
        if (t == "heredoc_redirect") {
          Children kids_s(c, true);
          for (TSNode s; kids_s.next(s);) {
            if (is_statement(type(s))) continued.push_back(s);
          }
        }
      } else if (is_statement(t)) {
        simple = t == "command" && first == out_.commands.size();
        statement(c, piped);
        // The last word written in it, inside its last command.
        TSNode last = c;
        for (auto lt = type(last); (lt == "command" || lt == "list" || lt == "pipeline") &&
                                   ts_node_named_child_count(last) > 0;
             lt = type(last))
          last = ts_node_named_child(last, ts_node_named_child_count(last) - 1);
        statement_end = ts_node_end_byte(c);
        statement_last = ts_node_end_byte(last) == statement_end ? ts_node_start_byte(last) : 0;
      } else if (t != "comment") {
        out_.certain = false;
      }
    }
    if (!rest.empty()) {
      if (simple && out_.commands.size() == first + 1) {
        auto& words = out_.commands[first].words;
        words.insert(words.end(), rest.begin(), rest.end());
      } else {
        out_.certain = false;
      }
    }
    // "> notas.txt" alone runs no program but still empties the file.
    if (first == out_.commands.size()) {
      Command alone;
      alone.piped = piped;
      out_.commands.push_back(std::move(alone));
    }
    for (std::size_t k = first; k < out_.commands.size(); ++k)
      out_.commands[k].redirects.insert(out_.commands[k].redirects.end(), redirects.begin(),
                                        redirects.end());
    for (TSNode s : continued) {
      // "cat <<EOF | sh": the pipeline's first child is its "|".
      const bool into =
          type(s) == "pipeline" && ts_node_child_count(s) > 0 && type(ts_node_child(s, 0)) == "|";
      if (into) {
        children(s, true);
      } else {
        statement(s, false);
      }
    }
  }

  void command(TSNode n, bool piped) {
    Command c;
    c.piped = piped;
    Children kids_ch(n, false);
    std::uint32_t word_start = 0, word_end = 0;  // the last word read; 0 when none
    for (TSNode ch; kids_ch.next(ch);) {
      const auto t = type(ch);
      if (t == "variable_assignment") {
        c.assignments.push_back(assignment(ch));
      } else if (t == "file_redirect" || t == "herestring_redirect" || t == "heredoc_redirect") {
        // The grammar reads the digits of "0<f" as a word of the command; to bash, written right
        // before the operator without quotes, they name the descriptor.
        if (word_end != 0 && word_end == ts_node_start_byte(ch) && !c.words.empty() &&
            descriptor(c.words.back()) && raw_digits(word_start, word_end))
          c.words.pop_back();
        rest_start_ = rest_end_ = 0;
        c.redirects.push_back(redirect(ch, &c.words));
        // A word the grammar gave this redirection is the command's last word so far.
        word_start = rest_start_;
        word_end = rest_end_;
        continue;
      } else if (t == "command_name") {
        c.words.push_back(ts_node_named_child_count(ch) == 1 ? word(ts_node_named_child(ch, 0))
                                                             : Word{std::string(text(ch)), false});
      } else if (t == "comment") {
        continue;
      } else if (ts_node_is_named(ch) && t != "subshell") {
        c.words.push_back(word(ch));
        word_start = ts_node_start_byte(ch);
        word_end = ts_node_end_byte(ch);
        continue;
      } else {
        out_.certain = false;
      }
      word_end = 0;
    }
    out_.commands.push_back(std::move(c));
  }

  void declaration(TSNode n, bool piped) {
    Command c;
    c.piped = piped;
    Children kids_ch(n, false);
    for (TSNode ch; kids_ch.next(ch);) {
      const auto t = type(ch);
      if (t == "variable_assignment")
        c.assignments.push_back(assignment(ch));
      else if (t == "variable_name" || !ts_node_is_named(ch))
        c.words.push_back({std::string(text(ch)), true});
      else
        c.words.push_back(word(ch));
    }
    out_.commands.push_back(std::move(c));
  }

  Word assignment(TSNode n) {
    Word w;
    Children kids_ch(n, false);
    for (TSNode ch; kids_ch.next(ch);) {
      const auto t = type(ch);
      if (t == "variable_name" || !ts_node_is_named(ch))
        w.text += text(ch);
      else
        append(ch, w);
    }
    return w;
  }

  // ">&2": a target of digits alone, written without quotes or expansions, names a descriptor.
  static bool descriptor(const Word& w) {
    return w.certain && !w.text.empty() &&
           std::all_of(w.text.begin(), w.text.end(), [](char c) { return c >= '0' && c <= '9'; });
  }

  // The grammar gives a file redirection every word written after its target, but bash takes
  // one word as the target and the others as the command's arguments: they go to `rest`, or
  // make the line uncertain where there is no command to give them to.
  Redirect redirect(TSNode n, std::vector<Word>* rest = nullptr) {
    Redirect r;
    const auto t = type(n);
    if (t == "heredoc_redirect" || t == "herestring_redirect") {
      r.kind = RedirectKind::Text;
      Children kids_c(n, true);
      for (TSNode c; kids_c.next(c);) {
        if (type(c) != "heredoc_start" && t == "heredoc_redirect") continue;
        append(c, r.target);
        break;
      }
      return r;
    }
    std::string_view op;
    bool number = false, taken = false;
    Children kids_c(n, false);
    for (TSNode c; kids_c.next(c);) {
      const auto ct = type(c);
      if (!ts_node_is_named(c)) {
        op = ct;
      } else if (ct != "file_descriptor") {
        // ">&-" closes a descriptor and takes no target: what the grammar gives it as one is the
        // command's next argument to bash.
        if (taken || op == ">&-" || op == "<&-") {
          if (rest) {
            rest->push_back(word(c));
            rest_start_ = ts_node_start_byte(c);
            rest_end_ = ts_node_end_byte(c);
          } else
            out_.certain = false;
          continue;
        }
        number = ct == "number" || text(c) == "-";
        append(c, r.target);
        taken = true;
      }
    }
    if (op == ">>" || op == "&>>")
      r.kind = RedirectKind::Append;
    else if (op == "<")
      r.kind = RedirectKind::Read;
    else if (op == ">&-" || op == "<&-" ||
             ((op == ">&" || op == "<&") && (number || descriptor(r.target))))
      r.kind = RedirectKind::Duplicate;
    else if (op == "<&")
      r.kind = RedirectKind::Read;
    else
      r.kind = RedirectKind::Write;
    return r;
  }

  Word word(TSNode n) {
    Word w;
    append(n, w);
    return w;
  }

  void append(TSNode n, Word& w) {
    const auto t = type(n);
    const auto s = text(n);
    if (t == "word") return unquoted(s, w);
    if (t == "raw_string") {
      if (s.size() >= 2) w.text.append(s.substr(1, s.size() - 2));
      return;
    }
    if (t == "string") return double_quoted(n, w);
    if (t == "concatenation") {
      Children kids(n, false);
      for (TSNode c; kids.next(c);) append(c, w);
      return;
    }
    if ((t == "number" && ts_node_named_child_count(n) == 0) || t == "test_operator" ||
        t == "heredoc_start" || t == "variable_name") {
      w.text.append(s);
      return;
    }
    // Expansions of every kind, and what the reading does not follow.
    w.text.append(s);
    w.certain = false;
    w.split = true;
  }

  // A word outside quotes: backslashes removed; a glob, a brace expansion or a tilde that names
  // another user's folder makes it uncertain.
  static void unquoted(std::string_view s, Word& w) {
    const bool first = w.text.empty();
    // A tilde names a home folder: the word becomes a path the line does not show.
    if (first && s.starts_with('~')) w.certain = false;
    bool brace = false, brace_list = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const char c = s[i];
      if (c == '\\') {
        if (i + 1 < s.size() && s[i + 1] != '\n') w.text += s[i + 1];
        ++i;
        continue;
      }
      if (c == '*' || c == '?' || c == '[') {
        w.certain = false;
        w.split = true;
      }
      if (c == '{') brace = true;
      if (brace && (c == ',' || (c == '.' && i + 1 < s.size() && s[i + 1] == '.')))
        brace_list = true;
      if (c == '}' && brace_list) {
        w.certain = false;
        w.split = true;
      }
      w.text += c;
    }
  }

  // Inside double quotes a backslash only escapes "$", "`", "\"", "\\" and a line feed; any
  // expansion makes the word uncertain.
  void double_quoted(TSNode n, Word& w) {
    const auto start = ts_node_start_byte(n) + 1;
    const auto end = ts_node_end_byte(n) > start ? ts_node_end_byte(n) - 1 : start;
    auto literal = [&](std::uint32_t from, std::uint32_t to) {
      std::string_view s = src_.substr(from, to - from);
      for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() &&
            std::string_view("$`\"\\\n").find(s[i + 1]) != std::string_view::npos) {
          if (s[i + 1] != '\n') w.text += s[i + 1];
          ++i;
          continue;
        }
        w.text += s[i];
      }
    };
    std::uint32_t at = start;
    Children kids_c(n, true);
    for (TSNode c; kids_c.next(c);) {
      const auto b = ts_node_start_byte(c), e = ts_node_end_byte(c);
      if (b > at) literal(at, b);
      if (type(c) == "string_content") {
        literal(b, e);
      } else {
        w.text.append(text(c));
        w.certain = false;
      }
      at = e;
    }
    if (end > at) literal(at, end);
  }

  std::string_view src_;
  Reading out_;
  // The last word a redirection handed back to the command.
  std::uint32_t rest_start_ = 0, rest_end_ = 0;

  // Whether the line holds only digits from `from` to `to`: a word written without quotes.
  bool raw_digits(std::uint32_t from, std::uint32_t to) const {
    if (to <= from || to > src_.size()) return false;
    const auto s = src_.substr(from, to - from);
    return std::all_of(s.begin(), s.end(), [](char d) { return d >= '0' && d <= '9'; });
  }
};

}  // namespace

bool expands_history(std::string_view s) {
  const std::size_t head = s.find_first_not_of(" \t");
  if (head != std::string_view::npos && s[head] == '^') return true;
  bool single = false, dbl = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (single) {
      if (c == '\'') single = false;
      continue;
    }
    if (c == '\\') {
      ++i;
      continue;
    }
    if (c == '\'' && !dbl) {
      single = true;
    } else if (c == '"') {
      dbl = !dbl;
    } else if (c == '!') {
      const char next = i + 1 < s.size() ? s[i + 1] : '\0';
      if (next != '\0' && std::string_view(" \t\n\r=(").find(next) == std::string_view::npos)
        return true;
    }
  }
  return false;
}

std::optional<PlainLine> read_plain(std::string_view line) {
  // The loops and expansions only where the grammar parses the line whole: its watch on longer
  // lines may stop it where the line has no error.
  return PlainReader(line, line.size() <= kWatchedLength).run();
}

std::optional<Reading> read_plain_line(std::string_view line) {
  auto plain = read_plain(line);
  if (!plain) return std::nullopt;
  return std::move(plain->reading);
}

Reading read_with_grammar(std::string_view line) {
  thread_local Parser p;
  Reading uncertain;
  uncertain.certain = false;
  // The parser counts bytes in 32 bits.
  if (line.size() > 0xFFFF'FFF0u) return uncertain;
  p.cancel = 0;
  if (line.size() > kWatchedLength)
    ts_parser_set_logger(p.parser, TSLogger{&p, &watch_errors});
  else
    ts_parser_set_logger(p.parser, TSLogger{nullptr, nullptr});
  TSTree* tree = ts_parser_parse_string(p.parser, nullptr, line.data(),
                                        static_cast<std::uint32_t>(line.size()));
  if (tree == nullptr) {
    ts_parser_reset(p.parser);
    return uncertain;
  }
  TSNode root = ts_tree_root_node(tree);
  Reading out = ts_node_has_error(root) ? uncertain : Walker(line).run(root);
  ts_tree_delete(tree);
  return out;
}

void recycle(Reading& reading) {
  for (Command& c : reading.commands) spare::give_back(c.words);
}

Reading read_bash(std::string_view line) {
  Reading out;
  if (auto plain = read_plain_line(line))
    out = std::move(*plain);
  else
    out = read_with_grammar(line);
  if (out.certain && expands_history(line)) out.certain = false;
  return out;
}

}  // namespace tevask::policy
