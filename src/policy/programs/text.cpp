// Searching, sorting and reshaping text.
#include <array>

#include "policy/private_paths.hpp"
#include "policy/programs/record.hpp"
#include "policy/programs/text.hpp"

namespace tevask::policy {
namespace {

using namespace std::string_view_literals;

// Shorthands that keep the option tables short. V is for options that need a value, such as grep's
// -m.
constexpr auto V = Arity::Value;
// A is for options whose value is optional and must be joined to them, as in --color=auto; a
// separate word after such an option is an operand, not its value.
constexpr auto A = Arity::Attached;

// Each row is one string of spellings parted by blanks that share an arity and a kind, so an
// option that behaves differently needs a row of its own. Recursion is listed as an ordinary
// option here because grep_check weighs what it would read.
constexpr Option kGrep[] = {
    {"-E --extended-regexp -F --fixed-strings -G --basic-regexp -P --perl-regexp -i "
     "--ignore-case --no-ignore-case -v --invert-match -w --word-regexp -x --line-regexp -c "
     "--count -L --files-without-match -l --files-with-matches -o --only-matching -q --quiet "
     "--silent -s --no-messages -b --byte-offset -H --with-filename -h --no-filename -n "
     "--line-number -T --initial-tab -Z --null -z --null-data -a --text -I -r --recursive -R "
     "--dereference-recursive -U --binary --line-buffered -y"},
    {"--color --colour", A},
    {"-e --regexp -f --file -m --max-count --label -A --after-context -B --before-context -C "
     "--context --binary-files -D --devices -d --directories --exclude --exclude-from "
     "--exclude-dir --include",
     V},
};
// --pre and --hostname-bin name a command that rg starts itself, so they stand apart from the
// options that merely take a value.
constexpr Option kRg[] = {
    {"-i --ignore-case -s --case-sensitive -S --smart-case -F --fixed-strings -w --word-regexp "
     "-x --line-regexp -v --invert-match -c --count --count-matches -l --files-with-matches "
     "--files-without-match -o --only-matching -q --quiet -n --line-number -N --no-line-number "
     "-H --with-filename -I --no-filename --no-heading --heading -p --pretty --vimgrep --json "
     "-U --multiline --multiline-dotall -P --pcre2 -u --unrestricted --hidden --no-ignore "
     "--no-ignore-vcs --no-ignore-dot --no-ignore-global --no-ignore-parent -L --follow "
     "--files --type-list -a --text -z --search-zip --no-config -0 --null --column "
     "--no-messages --stats --trim -b --byte-offset --sort-files --passthru --debug "
     "--line-buffered --block-buffered --crlf --null-data --one-file-system --no-unicode "
     "--include-zero -. --no-require-git --binary"},
    {"-e --regexp -f --file -g --glob --iglob -t --type -T --type-not -m --max-count -A "
     "--after-context -B --before-context -C --context --color --colors -M --max-columns "
     "--max-depth -d --max-filesize -j --threads --sort --sortr -r --replace --type-add "
     "--encoding -E --engine --ignore-file --path-separator --context-separator "
     "--field-match-separator --field-context-separator",
     V},
    {"--pre --hostname-bin", V, Kind::Program},
};

// grep -r and rg read every file below the folders they are given ("." without one): each must
// be the session's, and hold no private file.
std::string_view roots_check(const Invocation& in, bool pattern_given, bool hidden, bool links) {
  const auto& ops = in.operands;
  // Without -e or -f the first operand is the pattern, not a path. For "grep -r x src" from is 1
  // and only src is checked; for "grep -r -e x src" it is 0 and src is still the first path.
  const std::size_t from = pattern_given ? 0 : 1;
  // "rg x" has one operand and from is 1, so no folder was named and the current one is searched.
  if (ops.size() <= from) return tree_check(in, {"."}, hidden, links);
  // The first root with a reason settles the answer; the roots after it are not looked at.
  for (std::size_t k = from; k < ops.size(); ++k)
    if (auto why = tree_check(in, ops[k], hidden, links); !why.empty()) return why;
  return {};
}
// Without recursion grep reads just the operands it is given, so this check adds nothing and
// returns empty.
std::string_view grep_check(const Invocation& in) {
  // "-d recurse" has the same effect as -r, so the option's value has to be looked at as well as
  // the flags.
  const Arg* directories = value_of(in, "-d --directories");
  if (!used(in, "-r --recursive -R --dereference-recursive") &&
      !(directories && directories->text == "recurse"))
    return {};
  // Hidden is fixed to true because a recursive grep also enters dot files and dot folders. Links
  // met on the way down are followed with -R but not with -r, hence the separate test.
  return roots_check(in, used(in, "-e --regexp -f --file"), true,
                     used(in, "-R --dereference-recursive"));
}
// Unlike grep, rg walks folders by default, so no recursion flag is asked for before its roots are
// checked.
std::string_view rg_check(const Invocation& in) {
  // These two modes print file names or known file types instead of searching contents.
  if (used(in, "--files --type-list")) return {};
  // One -u turns off the ignore rules and a second one also brings in hidden files, so the uses
  // are counted: "rg -u -u x" gives 2 and its roots are checked as if --hidden were there.
  int unrestricted = 0;
  for (const Seen& s : in.options)
    if (s.spelling == "-u" || s.spelling == "--unrestricted") ++unrestricted;
  return roots_check(in, used(in, "-e --regexp -f --file"),
                     used(in, "--hidden -.") || unrestricted >= 2, used(in, "-L --follow"));
}

// The file after -o is written, and the command after --compress-program is started for temporary
// files, so each has a row with its own kind.
constexpr Option kSort[] = {
    {"-b --ignore-leading-blanks -d --dictionary-order -f --ignore-case -g --general-numeric-sort "
     "-i --ignore-nonprinting -M --month-sort -h --human-numeric-sort -n --numeric-sort -R "
     "--random-sort -r --reverse -V --version-sort -c -C --check -m --merge -s --stable -u "
     "--unique -z --zero-terminated --debug"},
    {"--sort --random-source -k --key -t --field-separator -S --buffer-size -T "
     "--temporary-directory --parallel --batch-size --files0-from",
     V},
    {"-o --output", V, Kind::Writes},
    {"--compress-program", V, Kind::Program},
};
constexpr Option kUniq[] = {{"-c --count -d --repeated -D -i --ignore-case -u --unique -z "
                             "--zero-terminated"},
                            {"--all-repeated --group", A},
                            {"-f --skip-fields -s --skip-chars -w --check-chars", V}};
constexpr Option kCut[] = {{"-n -s --only-delimited -z --zero-terminated --complement"},
                           {"-b --bytes -c --characters -d --delimiter -f --fields "
                            "--output-delimiter",
                            V}};
constexpr Option kTr[] = {
    {"-c -C --complement -d --delete -s --squeeze-repeats -t "
     "--truncate-set1"}};
// The --arg row has an arity of one value, yet jq reads two words after each of these options.
// This is why jq_check walks the raw words to find the filter.
constexpr Option kJq[] = {
    {"-r --raw-output -j --join-output -a --ascii-output -c --compact-output -C --color-output "
     "-M --monochrome-output -S --sort-keys -s --slurp -n --null-input -e --exit-status -R "
     "--raw-input --tab --seq --stream --stream-errors -0 --raw-output0 --unbuffered"},
    {"--indent -L -f --from-file", V},
    {"--arg --argjson --slurpfile --rawfile", V},
};
// Underscore and digits belong to a name, so "my_env" or "env2" is read whole and does not match
// "env".
bool jq_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
// What a jq filter reaches beyond its input: the environment ("env", "$ENV"), with the tokens
// exported into it, and modules ("import", "include"), code the line does not show. A field
// (".env") or a variable of the filter's own ("$env") is only data.
std::string_view jq_filter_reason(std::string_view f) {
  // Cuts the filter into names and judges each by the character before it. Quoted strings are not
  // skipped, so the word env inside a string literal counts as well.
  for (std::size_t i = 0; i < f.size();) {
    if (!jq_name_char(f[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < f.size() && jq_name_char(f[end])) ++end;
    const std::string_view name = f.substr(i, end - i);
    // Steps back over blanks to the character that tells what the name is: a dot makes it a field,
    // a dollar sign a variable.
    std::size_t before = i;
    while (before > 0 && (f[before - 1] == ' ' || f[before - 1] == '\t')) --before;
    // A name at the very start has nothing before it and is treated as a bare one.
    const char lead = before > 0 ? f[before - 1] : ' ';
    // ENV is tested before the dollar sign is excused, because $ENV is jq's own variable for the
    // environment, while $env is one the filter defines.
    if (name == "ENV" && lead != '.') return reason::kPrivate;
    if (lead != '.' && lead != '$') {
      if (name == "env") return reason::kPrivate;
      if (name == "import" || name == "include") return reason::kRunsCode;
    }
    i = end;
  }
  return {};
}
// jq's --arg and its kin take two words, a name and a value or a file; the filter is the first
// other word, unless it comes from a file.
std::string_view jq_check(const Invocation& in) {
  // Goes through the words in order, stepping over options and their values, until the filter is
  // met; that word alone decides the result.
  const auto& w = in.words;
  for (std::size_t k = 0; k < w.size(); ++k) {
    const std::string_view t = w[k].text;
    // After "--" the next word is the filter even if it starts with a dash. A word marked any is
    // reported as a variable before its text is read.
    if (t == "--") {
      if (k + 1 < w.size())
        return w[k + 1].any ? reason::kVariable : jq_filter_reason(w[k + 1].text);
      return {};
    }
    // Skips the two words here and the option itself through the loop's own step. In "--arg n 5
    // .a" k goes from 0 to 2, then to 3, where .a is taken as the filter.
    if (t == "--arg" || t == "--argjson" || t == "--slurpfile" || t == "--rawfile") {
      k += 2;
      continue;
    }
    // These take one word, which would otherwise be mistaken for the filter, like the 2 in
    // "--indent 2".
    if (t == "--indent" || t == "-L") {
      ++k;
      continue;
    }
    if (t == "-f" || t == "--from-file") return reason::kRunsCode;
    // A lone "-" is too short to be an option and falls through to be read as the filter.
    if (t.starts_with('-') && t.size() > 1) {
      // An "f" anywhere in a short cluster counts as -f. Words starting with -L are exempt because
      // the rest of them is a folder name, as in "-Llib/filters".
      if (!t.starts_with("--") && t.find('f') != std::string_view::npos && !t.starts_with("-L"))
        return reason::kRunsCode;  // "-rf prog.jq": a cluster ending in -f
      continue;
    }
    // Words after the filter are not examined here, since the loop ends with this one.
    return w[k].any ? reason::kVariable : jq_filter_reason(t);
  }
  return {};
}

constexpr Option kColumn[] = {{"-t --table -x --fillrows -n -e -J --json -L --table-empty-lines "
                               "-r --tree -R --table-right"},
                              {"-c --output-width -s --separator -o --output-separator -N "
                               "--table-columns -l --table-columns-limit -W --table-wrap -H "
                               "--table-hide -O --table-order -E --table-noextreme -d "
                               "--table-noheadings -i --tree-id -p --tree-parent",
                               V}};
constexpr Option kFold[] = {{"-b --bytes -s --spaces -c --characters"}, {"-w --width", V}};
constexpr Option kFmt[] = {{"-c --crown-margin -s --split-only -t --tagged-paragraph -u "
                            "--uniform-spacing"},
                           {"-w --width -g --goal -p --prefix", V}};
constexpr Option kPaste[] = {{"-s --serial -z --zero-terminated"}, {"-d --delimiters", V}};
constexpr Option kJoin[] = {{"-i --ignore-case --check-order --nocheck-order --header -z "
                             "--zero-terminated"},
                            {"-a -e -j -o -t -v -1 -2", V}};
constexpr Option kExpand[] = {{"-i --initial -a --all --first-only"}, {"-t --tabs", V}};
constexpr Option kRev[] = {{"-0 --zero"}};
constexpr Option kShuf[] = {{"-e --echo -r --repeat -z --zero-terminated"},
                            {"-i --input-range -n --head-count --random-source", V},
                            {"-o --output", V, Kind::Writes}};
constexpr Option kTee[] = {{"-a --append -i --ignore-interrupts -p"}, {"--output-error", A}};
constexpr Option kBase64[] = {{"-d --decode -i --ignore-garbage"}, {"-w --wrap", V}};
constexpr Option kIconv[] = {{"-c -l --list -s --silent"},
                             {"-f --from-code -t --to-code", V},
                             {"-o --output", V, Kind::Writes}};
constexpr Option kPr[] = {{"-a -d -F -f -J -m -r -t -T -v"},
                          {"-c -e -h -i -l -n -N -o -s -S -w -W", V}};
constexpr Option kNumfmt[] = {{"--debug -z --zero-terminated"},
                              {"-d --delimiter --field --format --from --from-unit --grouping "
                               "--header --invalid --padding --round --suffix --to --to-unit",
                               V}};

// sed_check finds the script row by its place, &kSed[1], so the -e row must stay second; a row
// added before it would leave -e scripts unread.
constexpr Option kSed[] = {
    {"-n --quiet --silent -E -r --regexp-extended -s --separate -z --null-data -u --unbuffered "
     "--posix --debug --sandbox --follow-symlinks -b --binary"},
    {"-e --expression -l --line-length", V},
    {"-f --file", V, Kind::Code},
    {"-i --in-place", A, Kind::Delicate, reason::kOverwrites},
};
// Judges each script given with -e, and takes the first operand as the script when there was none.
std::string_view sed_check(const Invocation& in) {
  bool given = false;
  for (const Seen& s : in.options) {
    // The -e row also holds -l, whose value is a number and not a script. Testing for the prefix
    // "--l" covers shortened spellings of --line-length too.
    if (!s.has_value || s.option != &kSed[1] || s.spelling.starts_with("-l") ||
        s.spelling.starts_with("--l"))
      continue;
    if (s.value.any) return reason::kVariable;
    if (auto why = sed_script_reason(s.value.text); !why.empty()) return why;
    given = true;
  }
  // Once -e has given a script, the operands are input files: in "sed -e p notes.txt" the file
  // name must not be parsed as sed commands.
  if (!given && !in.operands.empty()) {
    const Arg& script = in.operands.front();
    if (script.any) return reason::kVariable;
    if (auto why = sed_script_reason(script.text); !why.empty()) return why;
  }
  return {};
}

// awk runs commands through system(), pipes and getline, writes files with ">", and gawk loads
// extensions.
constexpr Option kAwk[] = {
    {"-b --characters-as-bytes -c --traditional -C --copyright -g --gen-pot -M --bignum -N "
     "--use-lc-numeric -n --non-decimal-data -O --optimize -P --posix -r --re-interval -s "
     "--no-optimize -S --sandbox -t --lint-old -V"},
    {"-F --field-separator -v --assign", V},
    {"-d --dump-variables -D --debug -L --lint -o --pretty-print -p --profile", A, Kind::Delicate,
     reason::kWrites},
    {"-f --file -i --include -l --load -e --source -E --exec -W", V, Kind::Code},
};
// Program text given through -f or -e belongs to the Code row of kAwk, so only the program written
// as the first operand is read here.
std::string_view awk_check(const Invocation& in) {
  if (in.operands.empty()) return {};
  const Arg& program = in.operands.front();
  if (program.any) return reason::kVariable;
  const std::string_view w = program.text;
  // A plain search of the text, with no parsing of awk. The "|" therefore also matches "||" and an
  // alternation in a pattern such as /a|b/, and the answer leans towards delicate.
  for (std::string_view danger : {"system"sv, "|"sv, "getline"sv, "@load"sv, "@include"sv})
    if (w.find(danger) != std::string_view::npos) return reason::kRunsProgram;
  // ">" is both a comparison and a redirection. It counts only when "print" (or "printf", which
  // contains it) is present: "$1 > 5 {n++}" passes, while "$1 > 5 {print}" is reported as writing.
  if (w.find('>') != std::string_view::npos && w.find("print") != std::string_view::npos)
    return reason::kWrites;
  // The environment, with the tokens exported into it at start-up.
  if (w.find("ENVIRON") != std::string_view::npos) return reason::kPrivate;
  // The operands after the program are input files or name=value assignments, so one whose text is
  // not known leaves the run uncertain.
  for (std::size_t k = 1; k < in.operands.size(); ++k)
    if (in.operands[k].any) return reason::kVariable;
  return {};
}

// Names in one record share its options and check, so a change made for grep also applies to
// zgrep. uniq and tee set their operands' role because "uniq in out" writes its second operand and
// tee writes the files it is given.
constexpr Program kText[] = {
    {.names = "grep egrep fgrep zgrep",
     .options = kGrep,
     .check = grep_check,
     .check_weighs_any = true},
    {.names = "rg", .options = kRg, .check = rg_check},
    {.names = "sort", .options = kSort},
    {.names = "uniq", .options = kUniq, .operands = Operands::Last},
    {.names = "cut", .options = kCut},
    {.names = "tr", .options = kTr},
    {.names = "jq", .options = kJq, .check = jq_check},
    {.names = "column", .options = kColumn},
    {.names = "fold", .options = kFold},
    {.names = "fmt", .options = kFmt},
    {.names = "paste", .options = kPaste},
    {.names = "join", .options = kJoin},
    {.names = "expand unexpand", .options = kExpand},
    {.names = "rev", .options = kRev},
    {.names = "shuf", .options = kShuf},
    {.names = "tee", .options = kTee, .operands = Operands::Write},
    {.names = "base64 base32", .options = kBase64},
    {.names = "iconv", .options = kIconv},
    {.names = "pr", .options = kPr},
    {.names = "numfmt", .options = kNumfmt},
    {.names = "sed", .options = kSed, .in_order = false, .check = sed_check},
    {.names = "awk gawk mawk nawk", .options = kAwk, .in_order = true, .check = awk_check},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const Program> text_programs() {
  return kText;
}

// sed edits in place with -i; its commands "e", "w" and "W" and the s command's "e" and "w"
// flags run or write; a script file is code the line does not show.
bool sed_script_delicate(std::string_view s) {
  return !sed_script_reason(s).empty();
}

// Reads the script in one forward pass. Each turn skips separators, then an address, then takes
// one command letter with its arguments. The first reason found is returned, and reaching the end
// gives an empty one. What cannot be read counts as writing.
std::string_view sed_script_reason(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  auto skip_blanks = [&] {
    while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == ';' || s[i] == '\n')) ++i;
  };
  // Expects i just past the opening delimiter and leaves it past the closing one. A backslash
  // takes the next character with it, so an escaped delimiter does not close. A script ending in a
  // backslash can leave i at n + 1, so the callers must compare with < or >=, not equality.
  auto skip_delimited = [&](char d) {
    while (i < n && s[i] != d) {
      if (s[i] == '\\') ++i;
      ++i;
    }
    if (i < n) ++i;
  };
  while (true) {
    skip_blanks();
    if (i >= n) return {};
    // Steps over the address without validating it. In "2,$!d" the characters 2, comma, $ and !
    // are eaten one by one, and d ends the loop as the command.
    while (i < n) {
      const char a = s[i];
      if ((a >= '0' && a <= '9') || a == '$' || a == ',' || a == '!' || a == '~' || a == '+' ||
          a == ' ') {
        ++i;
      } else if (a == '/') {
        ++i;
        skip_delimited('/');
      } else if (a == '\\' && i + 1 < n) {
        // sed lets an address choose its delimiter after a backslash, as in "\,tmp,d": here d is
        // the comma, and the scan resumes at the command after the second comma.
        const char d = s[i + 1];
        i += 2;
        skip_delimited(d);
      } else {
        break;
      }
    }
    // An address with no command after it does nothing that needs judging.
    if (i >= n) return {};
    const char cmd = s[i++];
    if (cmd == 's' || cmd == 'y') {
      // A command cut off before its delimiter cannot be read, so it is reported instead of
      // passed.
      if (i >= n) return reason::kWrites;
      const char d = s[i++];
      // sed does not accept a newline or a backslash as the delimiter.
      if (d == '\n' || d == '\\') return reason::kWrites;
      // Once for the pattern and once for the replacement, which share the middle delimiter. In
      // "s/a/b/w out" the two calls skip "a/" and "b/", leaving i on the w flag.
      skip_delimited(d);
      skip_delimited(d);
      // y has no flags. For s they run to a separator or to the "}" of a group, which stays unread
      // so that the next turn takes it as a command.
      if (cmd == 's')
        while (i < n && s[i] != ';' && s[i] != '\n' && s[i] != '}') {
          if (s[i] == 'e' || s[i] == 'w' || s[i] == 'W') return reason::kWrites;
          ++i;
        }
      continue;
    }
    if (cmd == 'r' || cmd == 'R') {
      // The rest of the line names a file whose lines go to the output.
      while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
      // The name runs to the end of the line, blanks and semicolons included, so only a newline
      // ends it. Stopping at ";" would test a shorter name than the one sed opens.
      const std::size_t from = i;
      while (i < n && s[i] != '\n') ++i;
      if (names_private_file(s.substr(from, i - from))) return reason::kPrivate;
      continue;
    }
    // The text of a, i and c runs to the end of the line, semicolons included; the other arguments
    // end at ";". In "b x;w f" the scan stops at the semicolon and w is judged next, while in "a
    // x;w f" it is all text.
    if ("aicbtT:qQlL"sv.find(cmd) != std::string_view::npos) {
      while (i < n && s[i] != '\n' && (cmd == 'a' || cmd == 'i' || cmd == 'c' || s[i] != ';')) ++i;
      continue;
    }
    // These are taken with no argument. The braces are among them, so the commands in a group go
    // through the same loop: "/x/{p;w f}" still reaches w.
    if ("{}=pPdDnNgGhHxzF#"sv.find(cmd) != std::string_view::npos) continue;
    return reason::kWrites;  // "e", "w", "W", or a command this reading does not know
  }
}

}  // namespace tevask::policy
