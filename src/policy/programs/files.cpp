// Listing, reading, comparing and placing files.
#include "policy/programs/record.hpp"

namespace tevask::policy {
namespace {

// Describes, as constant tables, the commands that list, read, compare and place files;
// file_programs() hands them out as one span. A Program in kFiles ties command names to an Option
// table, says how their operands count, and may add a check or a fixed reason. The option tables
// settle what a spelling settles alone, while a check sees the whole Invocation and settles what
// depends on operands or on several words together. A check answers with a reason, or with an
// empty string_view when it has no objection. The code keeps no state between calls.
constexpr auto V = Arity::Value;
// An optional value counts only in the option's own word: in "ls --color src" the word src is a
// folder to list, while "ls --color=auto src" carries the value after "=". Under V the first form
// would take src as the value, so a wrong arity hides an operand.
constexpr auto A = Arity::Attached;

// Rows that give names alone leave the other Option fields at their defaults. In "ls -w 80 src"
// the third row makes 80 the width, which leaves src as the operand.
constexpr Option kLs[] = {
    {"-a --all -A --almost-all -l -h --human-readable -t -r --reverse -S -R --recursive -1 -d "
     "--directory -F --classify -i --inode -s --size -G --no-group -g -o -n --numeric-uid-gid -c "
     "-u -U -X -v -x -C -m -p -Q --quote-name -q --hide-control-chars -b --escape -B "
     "--ignore-backups -k --kibibytes -L --dereference -H --dereference-command-line -Z --context "
     "--author --group-directories-first --full-time --si -N --literal --show-control-chars -D "
     "--dired --file-type"},
    {"--color --colour --hyperlink --indicator-style --time", A},
    {"--sort --format --time-style --block-size -I --ignore --hide -T --tabsize -w --width "
     "--quoting-style",
     V},
};

// dirs uses this table too, so an edit here reaches four shell builtins.
constexpr Option kCd[] = {{"-L -P -e -@"}};
constexpr Option kPwd[] = {{"-L -P --logical --physical"}};

// No option of cat takes a value, so in "cat -n a b" both a and b are files to read.
constexpr Option kCat[] = {
    {"-A --show-all -b --number-nonblank -e -E --show-ends -n --number -s "
     "--squeeze-blank -t -T --show-tabs -u -v --show-nonprinting"}};
constexpr Option kTac[] = {{"-b --before -r --regex"}, {"-s --separator", V}};
// Apart from -p, nl's options take a value: in "nl -b a notes.txt" the a is a numbering style and
// only notes.txt is a file.
constexpr Option kNl[] = {{"-p --no-renumber"},
                          {"-b --body-numbering -d --section-delimiter -f --footer-numbering -h "
                           "--header-numbering -i --line-increment -l --join-blank-lines -n "
                           "--number-format -s --number-separator -v --starting-line-number -w "
                           "--number-width",
                           V}};
// A bare count such as "head -20" matches no spelling here; the kFiles entry sets numbers for
// these two commands. --follow has an optional value, so in "tail --follow log" the word log is
// the file.
constexpr Option kHeadTail[] = {
    {"-q --quiet --silent -v --verbose -z --zero-terminated -f -F --retry"},
    {"--follow", A},
    {"-n --lines -c --bytes -s --sleep-interval --pid --max-unchanged-stats", V},
};
// The options -o and -O, with which less copies its input to a file, have no row here. A "+" word
// is no option either and is left to pager_check.
constexpr Option kLess[] = {
    {"-R --RAW-CONTROL-CHARS -r --raw-control-chars -S --chop-long-lines -N --LINE-NUMBERS -n "
     "--line-numbers -F --quit-if-one-screen -X --no-init -i --ignore-case -I --IGNORE-CASE -M "
     "--LONG-PROMPT -m --long-prompt -e --quit-at-eof -E --QUIT-AT-EOF -K --quit-on-intr -s "
     "--squeeze-blank-lines -w --hilite-unread -W --HILITE-UNREAD -g -G -f --force -q -Q -c -C "
     "-J --status-column -L --no-lessopen"},
    {"-x --tabs -j --jump-target -y -z --window -b --buffers -h", V},
};
// "+command" and a LESSOPEN preprocessor run what they name; a "+" word is a command to less.
std::string_view pager_check(const Invocation& in) {
  // The "+" word may stand before or after the file, as in "less log +F", so each operand is
  // looked at. The first match decides.
  for (const Arg& a : in.operands)
    if (a.text.starts_with('+')) return reason::kRunsProgram;
  // An empty view means no objection; callers test it with empty().
  return {};
}
constexpr Option kMore[] = {{"-d --silent -l --logical -f --no-pause -p --print-over -c "
                             "--clean-print -s --squeeze -u --plain"},
                            {"-n --lines", V}};

// Letters change meaning between commands: -c is a plain flag here, but in kHeadTail it takes a
// count. A row copied from one table to another needs its arity looked up again.
constexpr Option kWc[] = {{"-c --bytes -m --chars -l --lines -w --words -L --max-line-length"},
                          {"--total", A}};
// In "du -d 1 src" the 1 is the depth and src the folder. --time is different: its value is
// optional, so "du --time src" still has src as its operand.
constexpr Option kDu[] = {
    {"-a --all -b --bytes -c --total -h --human-readable -k -m -s --summarize -x --one-file-system "
     "-L --dereference -P --no-dereference -D -H --dereference-args -S --separate-dirs -l "
     "--count-links --apparent-size -0 --null --inodes --si"},
    {"--time", A},
    {"-d --max-depth -t --threshold -B --block-size --exclude -X --exclude-from --time-style "
     "--files0-from",
     V}};
// "df --output /home" asks about /home, because the column list is read only after "=".
constexpr Option kDf[] = {{"-a --all -h --human-readable -H --si -i --inodes -k -l --local -P "
                           "--portability --total -T --print-type --sync --no-sync"},
                          {"--output", A},
                          {"-B --block-size -t --type -x --exclude-type", V}};
// Here -f is a flag for file system status, and the format comes with -c: in "stat -c %s a" the %s
// is a value and a the file.
constexpr Option kStat[] = {
    {"-L --dereference -f --file-system -t --terse"}, {"-c --format --printf", V}, {"--cached", A}};
// The option -C, with which file compiles a magic file and writes the result, has no row. -m and
// -f name files to read, and their names come from the next word.
constexpr Option kFile[] = {{"-b --brief -i --mime --mime-type --mime-encoding -L --dereference -h "
                             "--no-dereference -z --uncompress -Z -s --special-files -k "
                             "--keep-going -r --raw -N --no-pad -0 --print0 -E --extension "
                             "--apple -n --no-buffer -p --preserve-date"},
                            {"-m --magic-file -f --files-from -F --separator -e --exclude -P "
                             "--parameter --exclude-quiet",
                             V}};
// -o has a row of its own because its value is a file that gets written: in "tree -o out.txt src"
// out.txt is written and src is read. The other values only shape or filter the listing.
constexpr Option kTree[] = {
    {"-a -d -l -f -x -i -q -N -Q -p -u -g -s -h --si --du -D -F -v -t -c -U -r -C -n -A -S -J -X "
     "--dirsfirst --filesfirst --noreport --prune --gitignore --info --fromfile --metafirst "
     "--inodes --device --nolinks --matchdirs --ignore-case"},
    {"-L -P -I --filelimit --timefmt --sort --charset -H -T --hintro --houtro", V},
    {"-o", V, Kind::Writes},
};
// A union for four commands: --relative-to belongs to realpath, --suffix to basename and
// --canonicalize to readlink. Whatever is added for one of them is accepted for the other three as
// well.
constexpr Option kPathNames[] = {{"-e --canonicalize-existing -m --canonicalize-missing -L "
                                  "--logical -P --physical -q --quiet -s --strip --no-symlinks -z "
                                  "--zero -f --canonicalize -n --no-newline -v --verbose -a "
                                  "--multiple"},
                                 {"--relative-to --relative-base -s --suffix", V}};
constexpr Option kWhich[] = {{"-a -s"}};
constexpr Option kWhereis[] = {{"-b -m -s -u -l"}, {"-B -M -S -f", V}};
constexpr Option kType[] = {{"-a -f -p -P -t"}};
// In "mkdir -m 700 out" the 700 is the mode, so only out is a folder to make.
constexpr Option kMkdir[] = {{"-p --parents -v --verbose -Z"}, {"-m --mode", V}, {"--context", A}};
// The file after -r is only read for its times. In "touch -r old new" old is a value and new the
// operand, and the kFiles entry marks operands as written.
constexpr Option kTouch[] = {{"-a -c --no-create -f -h --no-dereference -m"},
                             {"-d --date -r --reference -t --time", V}};

// cp, mv and ln write their last operand, or into the folder given with -t.
constexpr Option kCp[] = {
    {"-a --archive --attributes-only -d -H -L --dereference -n --no-clobber -P --no-dereference "
     "-p -R -r --recursive --strip-trailing-slashes -s --symbolic-link -T --no-target-directory "
     "-u -v --verbose -x --one-file-system -Z -i --interactive -l --link --parents --debug "
     "--keep-directory-symlink"},
    {"--preserve --no-preserve --reflink --sparse --update --context", A},
    {"-S --suffix", V},
    {"-b --backup", A},
    {"-t --target-directory", V, Kind::Writes},
    {"-f --force --remove-destination", Arity::None, Kind::Delicate, reason::kOverwrites},
};
// With -t the destination comes first and the operands are sources: "mv -t dest a b" moves a and b
// into dest, so the Writes mark sits on the option's value. -f drops the question before an
// existing file is replaced, and --exchange swaps two files, hence the delicate row.
constexpr Option kMv[] = {
    {"-n --no-clobber -i --interactive -u -v --verbose -T --no-target-directory -Z "
     "--strip-trailing-slashes --debug --no-copy"},
    {"--update --context", A},
    {"-S --suffix", V},
    {"-b --backup", A},
    {"-t --target-directory", V, Kind::Writes},
    {"-f --force --exchange", Arity::None, Kind::Delicate, reason::kOverwrites},
};
// Without -f, ln stops at a name that exists; with it, the existing file is removed first. That is
// why -f stands apart from -s and the other flags.
constexpr Option kLn[] = {
    {"-s --symbolic -n --no-dereference -v --verbose -r --relative -T --no-target-directory -L "
     "--logical -P --physical -i --interactive -d -F --directory"},
    {"-S --suffix", V},
    {"-b --backup", A},
    {"-t --target-directory", V, Kind::Writes},
    {"-f --force", Arity::None, Kind::Delicate, reason::kOverwrites},
};

// A union for nine digest commands, so it accepts spellings that only some know, such as b2sum's
// -l: in "b2sum -l 256 a" 256 is the length and a the file.
constexpr Option kSums[] = {{"-b --binary -c --check -t --text --tag --zero -z --ignore-missing "
                             "--quiet --status --strict -w --warn --untagged --base64 --raw"},
                            {"-l --length -a --algorithm", V}};
// -l is a flag here but takes a value in kSums just above.
constexpr Option kCmp[] = {{"-b --print-bytes -l --verbose -s --quiet --silent"},
                           {"-i --ignore-initial -n --bytes", V}};
// diff_check asks for -r, --recursive and --no-dereference by these same spellings. A spelling
// added here for one of them must be added there too, or the check will not see it.
constexpr Option kDiff[] = {
    {"-q --brief -s --report-identical-files -c -u -e --ed -n --rcs -y --side-by-side -l "
     "--paginate -t --expand-tabs -T --initial-tab -r --recursive -N --new-file "
     "--unidirectional-new-file -i --ignore-case -E --ignore-tab-expansion -Z "
     "--ignore-trailing-space -b --ignore-space-change -w --ignore-all-space -B "
     "--ignore-blank-lines -a --text --strip-trailing-cr -d --minimal --speed-large-files "
     "--suppress-common-lines --left-column --suppress-blank-empty -p --show-c-function "
     "--no-dereference"},
    {"-C --context -U --unified --color --normal", A},
    {"-W --width -x --exclude -X --exclude-from -S --starting-file --from-file --to-file -I "
     "--ignore-matching-lines -F --show-function-line --label --tabsize --line-format "
     "--old-line-format --new-line-format --unchanged-line-format --old-group-format "
     "--new-group-format --changed-group-format --unchanged-group-format --horizon-lines "
     "--palette",
     V}};
// diff -r reads every file below both folders, and -N shows whole the ones only one holds.
std::string_view diff_check(const Invocation& in) {
  // Without -r diff does not go down into subfolders, so there is no tree to weigh.
  if (!used(in, "-r --recursive")) return {};
  // diff -r follows symbolic links unless told not to, so the walk must follow them by default as
  // well; otherwise it would judge fewer files than diff reads.
  const bool links = !used(in, "--no-dereference");
  // Both sides are read, so both are weighed: "diff -r old new" passes old and then new, and the
  // first reason found is the answer.
  for (const Arg& a : in.operands)
    if (auto why = tree_check(in, a, true, links); !why.empty()) return why;
  return {};
}
// -1, -2 and -3 each hide a column. They are ordinary flags and not counts, so the kFiles entry
// leaves numbers unset.
constexpr Option kComm[] = {{"-1 -2 -3 --check-order --nocheck-order --total -z --zero-terminated"},
                            {"--output-delimiter", V}};
// A union for od and hexdump. In "od -A x -N 16 a" x is the address radix and 16 the byte count,
// which leaves a as the only file.
constexpr Option kDump[] = {{"-b -c -d -o -s -x -v -C -a -e -i -l -w -p -u -r"},
                            {"-A -j -N -t -S -n -f -e -l -c -g -s -o", V}};
// xxd reads -ps as one option. Split into letters it would become -p and -s, and -s takes a value,
// so the next word would be lost; the kFiles entry therefore gives the style Single. -r turns a
// dump back into bytes and is kept apart as delicate.
constexpr Option kXxd[] = {{"-a -b -C -e -E -i -p -ps -u -d"},
                           {"-c -g -l -o -s -n", V},
                           {"-r -revert", Arity::None, Kind::Delicate, reason::kWrites}};
// In "strings -n 8 a.out" the 8 is the shortest run to print and a.out the file.
constexpr Option kStrings[] = {{"-a --all -f --print-file-name -w --include-all-whitespace -d "
                                "--data"},
                               {"-n --bytes -t --radix -e --encoding -s --output-separator", V}};
// --regex is a flag that changes how patterns are read, while -r brings its own pattern from the
// next word. The two must stay in different rows.
constexpr Option kLocate[] = {{"-A --all -b --basename -c --count -e --existing -i --ignore-case "
                               "-L --follow -P -H --nofollow -0 --null -S --statistics -q "
                               "--quiet -w --wholename --regex -N --literal"},
                              {"-d --database -l -n --limit -r", V}};

// find's expression: tests and the actions that only print are harmless; deleting, writing
// a file, or running a command for each file found are not.
constexpr Option kFind[] = {
    {"-- -L -H -P -depth -d -empty -print -print0 -ls -not -a -and -o -or -follow -xdev -mount "
     "-readable -writable -executable -true -false -quit -nouser -nogroup -daystart -noleaf "
     "-ignore_readdir_race -noignore_readdir_race -prune -nowarn -warn"},
    {"-name -iname -path -ipath -wholename -iwholename -regex -iregex -type -xtype -size -mtime "
     "-mmin -atime -amin -ctime -cmin -newer -anewer -cnewer -newermt -newerct -newerat "
     "-newermm -neweraa -newercc -user -group -uid -gid -perm -maxdepth -mindepth -links -inum "
     "-samefile -regextype -fstype -lname -ilname -used -context -printf -D -files0-from",
     V},
    {"-delete", Arity::None, Kind::Delicate, reason::kDeletes},
    {"-exec -execdir -ok -okdir", V, Kind::Program},
    {"-fprint -fprint0 -fprintf -fls", V, Kind::Writes},
};

// test and [ compare and look at files; "-v" reads the shell's variables.
std::string_view test_check(const Invocation& in) {
  // The whole word must be -v, in whatever position it stands: "[ -v HOME ]" gives the reason and
  // "[ a = -vx ]" does not. Words marked any have no known text to compare, so they are passed
  // over.
  for (const Arg& a : in.words)
    if (!a.any && a.text == "-v") return reason::kShellForm;
  return {};
}

// `command -v NAME` tells what a name runs; any other use runs it past the shell's functions.
std::string_view command_check(const Invocation& in) {
  // A Raw entry is judged on words, with no option table in between.
  const auto& w = in.words;
  // The empty test must come first because front() needs an element. "command ls" and "command -p
  // ls" both end here; "command -v ls" goes on.
  if (w.empty() || w.front().any || (w.front().text != "-v" && w.front().text != "-V"))
    return reason::kShellForm;
  // A name that comes from an expansion, as in "command -v $X", is not known yet.
  for (const Arg& a : w)
    if (a.any) return reason::kVariable;
  return {};
}

// echo and printf write to their output whatever words they get, unless printf is told to
// set a variable.
std::string_view echo_check(const Invocation&) {
  // The other Raw entries of kFiles have either a check that can object or a fixed reason. This
  // one lets echo, true and false be Raw with neither.
  return {};
}
std::string_view printf_check(const Invocation& in) {
  // Only the first word can be the option: "printf -v x hi" sets x, while "printf %s -v" prints
  // -v. The prefix test also catches the joined form -vx, and an unknown first word could expand
  // to either.
  if (!in.words.empty() && (in.words.front().any || in.words.front().text.starts_with("-v")))
    return reason::kShellForm;
  return {};
}

// -s sets the clock, which is why it is delicate. -d, -f and -r only choose which time is printed,
// and -I takes its precision joined, as in -Iseconds.
constexpr Option kDate[] = {{"-u --utc --universal -R --rfc-email --debug"},
                            {"-I --iso-8601 --rfc-3339", A},
                            {"-d --date -f --file -r --reference", V},
                            {"-s --set", V, Kind::Delicate, reason::kSystem}};

// In "seq -s , 3" the comma is the separator and 3 the last number.
constexpr Option kSeq[] = {{"-w --equal-width"}, {"-f --format -s --separator", V}};
// Shared with groups. A user name is an operand, so no row takes a value.
constexpr Option kId[] = {
    {"-a -Z --context -g --group -G --groups -n --name -r --real -u --user "
     "-z --zero"}};
// These options print; a plain operand sets the name. "hostname -s" therefore rests on this table,
// and "hostname box" on the Delicate operands of the kFiles entry.
constexpr Option kHostname[] = {
    {"-a --alias -A --all-fqdns -d --domain -f --fqdn --long -i "
     "--ip-address -I --all-ip-addresses -s --short -y --yp --nis"}};
constexpr Option kUname[] = {
    {"-a --all -s --kernel-name -n --nodename -r --kernel-release -v "
     "--kernel-version -m --machine -p --processor -i "
     "--hardware-platform -o --operating-system"}};
constexpr Option kPrintenv[] = {{"-0 --null"}};
// The whole environment, or a variable that may hold a token, is for the person's eyes.
std::string_view printenv_check(const Invocation& in) {
  // With no name given, printenv prints every variable.
  if (in.operands.empty()) return reason::kPrivate;
  // One unfit name is enough for the reason, however many pass. The any test comes first, so
  // session_variable is asked only about known text.
  for (const Arg& a : in.operands)
    if (a.any || !session_variable(a.text)) return reason::kPrivate;
  return {};
}

// The names in one entry are separated by spaces and share all its fields. Designated initializers
// must follow the order in which Program declares its fields, and a field left out keeps its
// default. An entry with Raw and a reason has no option table: the command's name already gives
// the answer.
constexpr Program kFiles[] = {
    {.names = "ls dir vdir", .options = kLs},
    {.names = "cd pushd popd", .options = kCd},
    {.names = "pwd", .options = kPwd, .operands = Operands::None},
    {.names = "dirs", .options = kCd},
    {.names = "cat", .options = kCat},
    {.names = "tac", .options = kTac},
    {.names = "nl", .options = kNl},
    {.names = "head tail", .options = kHeadTail, .numbers = true},
    {.names = "less", .options = kLess, .check = pager_check},
    {.names = "more", .options = kMore, .check = pager_check},
    {.names = "wc", .options = kWc},
    {.names = "du", .options = kDu},
    {.names = "df", .options = kDf},
    {.names = "stat", .options = kStat},
    {.names = "file", .options = kFile},
    {.names = "tree", .options = kTree},
    {.names = "realpath readlink basename dirname", .options = kPathNames},
    {.names = "which", .options = kWhich},
    {.names = "whereis", .options = kWhereis},
    {.names = "type", .options = kType},
    {.names = "mkdir", .options = kMkdir},
    // touch opens each file for writing and changes its times.
    {.names = "touch", .options = kTouch, .operands = Operands::Write},
    {.names = "cp", .options = kCp, .operands = Operands::Last},
    {.names = "mv", .options = kMv, .operands = Operands::Last},
    {.names = "ln", .options = kLn, .operands = Operands::Last},
    {.names = "md5sum sha1sum sha224sum sha256sum sha384sum sha512sum b2sum cksum sum",
     .options = kSums},
    {.names = "cmp", .options = kCmp},
    {.names = "diff", .options = kDiff, .check = diff_check, .check_weighs_any = true},
    {.names = "comm", .options = kComm},
    {.names = "od hexdump hd", .options = kDump},
    {.names = "xxd", .style = Style::Single, .options = kXxd, .operands = Operands::Last},
    {.names = "strings", .options = kStrings},
    {.names = "locate plocate mlocate", .options = kLocate},
    {.names = "find", .style = Style::Single, .options = kFind, .expression = true},
    {.names = "test [", .style = Style::Raw, .check = test_check},
    {.names = "command", .style = Style::Raw, .check = command_check},
    {.names = "echo", .style = Style::Raw, .check = echo_check},
    {.names = "printf", .style = Style::Raw, .check = printf_check},
    {.names = "true false", .style = Style::Raw, .check = echo_check},
    {.names = "date", .options = kDate},
    {.names = "sleep"},
    {.names = "seq", .options = kSeq},
    {.names = "id groups", .options = kId},
    {.names = "whoami tty nproc arch users logname", .operands = Operands::None},
    {.names = "hostname",
     .options = kHostname,
     .operands = Operands::Delicate,
     .why = reason::kSystem},
    {.names = "uname", .options = kUname, .operands = Operands::None},
    {.names = "printenv", .options = kPrintenv, .check = printenv_check},
    {.names = "clear", .operands = Operands::None},
    // What deletes or overwrites whatever it is given.
    {.names = "rm rmdir unlink shred srm wipe trash trash-put",
     .style = Style::Raw,
     .why = reason::kDeletes},
    {.names = "dd truncate install fallocate rename prename perl-rename",
     .style = Style::Raw,
     .why = reason::kOverwrites},
    {.names = "chmod chown chgrp chattr setfacl setcap",
     .style = Style::Raw,
     .why = reason::kSystem},
};

}  // namespace

// The span points into a table with static storage, so it stays valid for the whole run and the
// caller owns nothing.
std::span<const Program> file_programs() {
  return kFiles;
}

}  // namespace tevask::policy
