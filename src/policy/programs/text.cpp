// Searching, sorting and reshaping text.
#include <array>

#include "policy/programs/record.hpp"
#include "policy/programs/text.hpp"

namespace tevask::policy {
namespace {

using namespace std::string_view_literals;

constexpr auto V = Arity::Value;
constexpr auto A = Arity::Attached;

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
constexpr Option kJq[] = {
    {"-r --raw-output -j --join-output -a --ascii-output -c --compact-output -C --color-output "
     "-M --monochrome-output -S --sort-keys -s --slurp -n --null-input -e --exit-status -R "
     "--raw-input --tab --seq --stream --stream-errors -0 --raw-output0 --unbuffered"},
    {"--indent -L -f --from-file", V},
    {"--arg --argjson --slurpfile --rawfile", V},
};
// jq reads files named after --arg's kin as two words: a name and a value or a file.
std::string_view jq_check(const Invocation&) {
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

constexpr Option kSed[] = {
    {"-n --quiet --silent -E -r --regexp-extended -s --separate -z --null-data -u --unbuffered "
     "--posix --debug --sandbox --follow-symlinks -b --binary"},
    {"-e --expression -l --line-length", V},
    {"-f --file", V, Kind::Code},
    {"-i --in-place", A, Kind::Delicate, reason::kOverwrites},
};
std::string_view sed_check(const Invocation& in) {
  bool given = false;
  for (const Seen& s : in.options) {
    if (!s.has_value || s.option != &kSed[1] || s.spelling.starts_with("-l") ||
        s.spelling.starts_with("--l"))
      continue;
    if (s.value.any) return reason::kVariable;
    if (sed_script_delicate(s.value.text)) return reason::kWrites;
    given = true;
  }
  if (!given && !in.operands.empty()) {
    const Arg& script = in.operands.front();
    if (script.any) return reason::kVariable;
    if (sed_script_delicate(script.text)) return reason::kWrites;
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
std::string_view awk_check(const Invocation& in) {
  if (in.operands.empty()) return {};
  const Arg& program = in.operands.front();
  if (program.any) return reason::kVariable;
  const std::string_view w = program.text;
  for (std::string_view danger : {"system"sv, "|"sv, "getline"sv, "@load"sv, "@include"sv})
    if (w.find(danger) != std::string_view::npos) return reason::kRunsProgram;
  if (w.find('>') != std::string_view::npos && w.find("print") != std::string_view::npos)
    return reason::kWrites;
  for (std::size_t k = 1; k < in.operands.size(); ++k)
    if (in.operands[k].any) return reason::kVariable;
  return {};
}

constexpr Program kText[] = {
    {.names = "grep egrep fgrep zgrep", .options = kGrep},
    {.names = "rg", .options = kRg},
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

std::span<const Program> text_programs() {
  return kText;
}

// sed edits in place with -i; its commands "e", "w" and "W" and the s command's "e" and "w"
// flags run or write; a script file is code the line does not show.
bool sed_script_delicate(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  auto skip_blanks = [&] {
    while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == ';' || s[i] == '\n')) ++i;
  };
  auto skip_delimited = [&](char d) {
    while (i < n && s[i] != d) {
      if (s[i] == '\\') ++i;
      ++i;
    }
    if (i < n) ++i;
  };
  while (true) {
    skip_blanks();
    if (i >= n) return false;
    while (i < n) {
      const char a = s[i];
      if ((a >= '0' && a <= '9') || a == '$' || a == ',' || a == '!' || a == '~' || a == '+' ||
          a == ' ') {
        ++i;
      } else if (a == '/') {
        ++i;
        skip_delimited('/');
      } else if (a == '\\' && i + 1 < n) {
        const char d = s[i + 1];
        i += 2;
        skip_delimited(d);
      } else {
        break;
      }
    }
    if (i >= n) return false;
    const char cmd = s[i++];
    if (cmd == 's' || cmd == 'y') {
      if (i >= n) return true;
      const char d = s[i++];
      if (d == '\n' || d == '\\') return true;
      skip_delimited(d);
      skip_delimited(d);
      if (cmd == 's')
        while (i < n && s[i] != ';' && s[i] != '\n' && s[i] != '}') {
          if (s[i] == 'e' || s[i] == 'w' || s[i] == 'W') return true;
          ++i;
        }
      continue;
    }
    if ("aicrRbtT:qQlL"sv.find(cmd) != std::string_view::npos) {
      while (i < n && s[i] != '\n' && (cmd == 'a' || cmd == 'i' || cmd == 'c' || s[i] != ';')) ++i;
      continue;
    }
    if ("{}=pPdDnNgGhHxzF#"sv.find(cmd) != std::string_view::npos) continue;
    return true;  // "e", "w", "W", or a command this reading does not know
  }
}

}  // namespace tevask::policy
