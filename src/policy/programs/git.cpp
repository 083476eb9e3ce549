// git and its subcommands, each with the options git's own parser gives it.
#include <algorithm>
#include <array>
#include <system_error>

#include "policy/programs/grammar.hpp"
#include "policy/programs/record.hpp"

namespace tevask::policy {
namespace {

using namespace std::string_view_literals;

// Describes git as one Program whose global options come first and whose subcommands each have
// their own option table, operand rule and check. git_programs() hands out kGit; global_check
// weighs the words before the subcommand, and kGitSubcommands leads to the rest, with a second
// level for commands such as stash and remote. A check returns an empty view for no objection, or
// the reason. Shared tables are joined at compile time, so one edit can reach several subcommands.
// Some checks know a row by its address, so the order of rows in kGlobal and kClone matters.
constexpr auto V = Arity::Value;
// Many of git's values are optional and count only when joined: "git diff --stat main" compares
// with main, while "--stat=80" sets a width. Marked V, the first form would take main as the
// width.
constexpr auto A = Arity::Attached;

// Puts several option tables into one array, in the order given, with the total size worked out
// from the argument types. It takes std::array only, because a built-in array has no such
// deduction here, and needs at least one argument, since a sum over an empty pack does not
// compile.
template <std::size_t... N>
constexpr auto join(const std::array<Option, N>&... parts) {
  // The size is the sum of the parts: kDiffOptions with 5 rows and kLogOptions with 3 give 8. The
  // braces give every row a value before copying starts.
  std::array<Option, (N + ...)> out{};
  // k is where the next part begins. The comma fold runs from left to right and copies before it
  // advances: for kLog the first copy goes to 0 and k becomes 5, the second goes to 5 and k ends
  // at 8.
  std::size_t k = 0;
  ((std::copy(parts.begin(), parts.end(), out.begin() + k), k += N), ...);
  // The rows are copies with addresses of their own. A check that compares a row's address must
  // use the joined table and not the part it came from.
  return out;
}

// Config keys whose values only tune what git shows or records: a line may set them for one
// call, and a repository's own config may hold them. Any other key may name a program git runs.
bool plain_config_key(std::string_view key) {
  // The text of an earlier call is replaced before it is read, and only a bool leaves the
  // function, so no view into the buffer outlives it.
  thread_local std::string k;  // one buffer, not a string per option
  k.assign(key);
  // git ignores case in section and key names, so "Core.AutoCRLF" has to match "core.autocrlf".
  // The cast to unsigned char is needed because tolower is undefined for a negative char, which a
  // byte above 127 can be.
  std::transform(k.begin(), k.end(), k.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The dot at the end of a prefix keeps it to one section: "user.name" matches "user." but
  // "username.x" does not.
  for (std::string_view prefix :
       {"user."sv, "color."sv, "advice."sv, "log."sv, "column."sv, "format.pretty"sv})
    if (k.starts_with(prefix)) return true;
  // Not init.templateDir: its hooks are copied into the new repository, and a clone runs
  // post-checkout at once (verified).
  constexpr auto kExact = std::to_array<std::string_view>({"init.defaultbranch",
                                                           "init.defaultobjectformat",
                                                           "init.defaultrefformat",
                                                           "core.autocrlf",
                                                           "core.quotepath",
                                                           "core.ignorecase",
                                                           "core.filemode",
                                                           "core.safecrlf",
                                                           "core.eol",
                                                           "pull.rebase",
                                                           "pull.ff",
                                                           "merge.conflictstyle",
                                                           "push.default",
                                                           "push.autosetupremote",
                                                           "fetch.prune",
                                                           "rebase.autostash",
                                                           "branch.sort",
                                                           "tag.sort",
                                                           "status.showuntrackedfiles",
                                                           "rerere.enabled",
                                                           "diff.colormoved",
                                                           "diff.renames",
                                                           "diff.algorithm",
                                                           "blame.date",
                                                           "commit.verbose",
                                                           "commit.gpgsign",
                                                           "tag.gpgsign",
                                                           "status.short",
                                                           "status.branch",
                                                           "grep.linenumber",
                                                           "i18n.commitencoding"});
  // k is in lower case by now, so an entry of kExact with a capital letter could never match. A
  // key found in neither list, such as core.pager, gives false.
  return std::find(kExact.begin(), kExact.end(), k) != kExact.end();
}

// The key of "key=value" or of a key alone.
std::string_view config_key(std::string_view w) {
  // Without "=" find returns npos and substr keeps the whole word. With several, the first one
  // cuts: "user.name=a=b" gives "user.name".
  return w.substr(0, w.find('='));
}

// Judges the path by its text alone, without looking at the disk. It is strict about "..":
// "a/../b" is turned down although it ends up inside, while "a..b" passes because ".." must be a
// whole component.
bool inside_folder(std::string_view path) {
  // A leading "/" makes the path absolute and a leading "~" can stand for a home folder; neither
  // starts from the session folder. An empty path is turned down too.
  if (path.empty() || path.starts_with('/') || path.starts_with('~')) return false;
  std::size_t at = 0;
  // Each round takes one component. For "a/b" at goes 0, 2, 4 and stops past size 3. With "a/" it
  // reaches 2, equal to the size, where substr still allows an empty last component.
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    // The last component has no slash after it. Left at npos, end + 1 would wrap to 0 and the loop
    // would start again from the front.
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(at, end - at) == "..") return false;
    at = end + 1;
  }
  return true;
}

// Global options: another repository's config and hooks are code of their own, so -C stays
// inside the session folder and -c sets only plain keys.
constexpr Option kGlobal[] = {
    {"-P --no-pager -p --paginate --bare --no-replace-objects --literal-pathspecs "
     "--glob-pathspecs --noglob-pathspecs --icase-pathspecs --no-optional-locks --html-path "
     "--man-path --info-path --no-lazy-fetch --no-advice"},
    {"-C -c --namespace", V},
    {"--list-cmds", A},
    {"--exec-path", A},
    {"--git-dir --work-tree --config-env --super-prefix", V, Kind::Delicate, reason::kRunsProgram},
};
// Finds rows by address, not by spelling: kGlobal[1] is the row of -C, -c and --namespace, and
// kGlobal[3] is --exec-path. A row inserted above either of them shifts the index and makes the
// test look at the wrong options, so change both together.
std::string_view global_check(const Invocation& in) {
  // git obeys every -C and -c on the line, each -C starting from the one before, so every use is
  // weighed and not just the last.
  for (const Seen& s : in.options) {
    if (s.option == &kGlobal[1]) {
      // This comes before the tests below because they read the value's text. It covers
      // --namespace as well, which has no further test.
      if (s.value.any) return reason::kVariable;
      // "git -C sub log" stays in the folder and passes; "git -C ../other log" would load another
      // repository's configuration.
      if (s.spelling == "-C" && !inside_folder(s.value.text)) return reason::kRunsProgram;
      // The value does not matter, only the key: "-c color.ui=always" gives color.ui, which the
      // prefix "color." accepts, while "-c core.pager=x" gives core.pager, which no list holds.
      if (s.spelling == "-c" && !plain_config_key(config_key(s.value.text)))
        return reason::kRunsProgram;
    }
    // Alone, --exec-path only prints a folder. With "=PATH" it tells git where to find the
    // programs it runs, so the same option is judged by whether it has a value.
    if (s.option == &kGlobal[3] && s.has_value) return reason::kRunsProgram;
  }
  return {};
}

// A merge strategy names a program "git-merge-NAME" unless it is one of git's own.
std::string_view strategy_check(const Invocation& in) {
  // A null pointer means the line names no strategy, so git picks one of its own and there is
  // nothing to compare.
  if (const Arg* s = value_of(in, "-s --strategy")) {
    // The whole name must match: "-s ort" passes, and "-s mine" would start git-merge-mine. A
    // value not known in advance could be either, so it gets the reason too.
    constexpr auto kOwn = std::to_array<std::string_view>(
        {"ort", "recursive", "resolve", "octopus", "ours", "subtree"});
    if (s->any || std::find(kOwn.begin(), kOwn.end(), s->text) == kOwn.end())
      return reason::kRunsProgram;
  }
  return {};
}

// Used as it stands by diff, and joined into the tables of log, show, rev-list, stash show,
// diff-tree, range-diff and format-patch; a row changed here changes all of these. --ext-diff
// starts a configured program and --output names a file to write, so each has a row of its own. It
// is a std::array because join takes nothing else.
constexpr auto kDiffOptions = std::to_array<Option>({
    {"-p -u --patch -s --no-patch --raw --patch-with-raw --indent-heuristic --no-indent-heuristic "
     "--minimal --patience --histogram --compact-summary --numstat --shortstat --cumulative "
     "--summary --patch-with-stat -z --name-only --name-status --no-color --no-color-moved "
     "--no-renames --rename-empty --no-rename-empty --check --full-index --binary "
     "--find-copies-harder -D --irreversible-delete --pickaxe-all --pickaxe-regex -R "
     "--no-relative -a --text --ignore-cr-at-eol --ignore-space-at-eol -b --ignore-space-change "
     "-w --ignore-all-space --ignore-blank-lines -W --function-context --exit-code --quiet "
     "--no-ext-diff --textconv --no-textconv --no-prefix --default-prefix "
     "--ita-invisible-in-index --ita-visible-in-index --no-stat --cached --staged --no-index "
     "--merge-base -1 -2 -3 -0 --base --ours --theirs --no-abbrev --full-diff -m -c --cc "
     "--combined-all-paths --dd --remerge-diff"},
    {"-U --unified --stat --dirstat -X --dirstat-by-file --submodule --color --color-moved "
     "--word-diff --color-words --abbrev -B --break-rewrites -M --find-renames -C --find-copies "
     "--relative --ignore-submodules --diff-merges",
     A},
    {"--anchored --diff-algorithm --color-moved-ws --word-diff-regex --ws-error-highlight -l "
     "--diff-filter -S -G --find-object -O --skip-to --rotate-to -I --ignore-matching-lines "
     "--inter-hunk-context --src-prefix --dst-prefix --line-prefix --stat-width "
     "--stat-name-width --stat-count --stat-graph-width",
     V},
    {"--ext-diff", Arity::None, Kind::Program},
    {"--output", V, Kind::Writes},
});

// Choosing and printing commits. stash list uses this table alone, without the diff options. In
// "git log -n 5 main" the 5 is a value and main a revision, while --branches takes its pattern
// only joined, as in "--branches=fix*".
constexpr auto kLogOptions = std::to_array<Option>({
    {"--all-match --invert-grep -i --regexp-ignore-case --basic-regexp -E --extended-regexp -F "
     "--fixed-strings -P --perl-regexp --merges --no-merges --first-parent --not --all --reflog "
     "--alternate-refs --single-worktree --ignore-missing --bisect --cherry-mark --cherry-pick "
     "--left-only --right-only --cherry --walk-reflogs -g --merge --boundary "
     "--simplify-by-decoration --full-history --dense --sparse --simplify-merges --show-pulls "
     "--topo-order --date-order --author-date-order --reverse --do-walk --abbrev-commit "
     "--no-abbrev-commit --oneline --no-expand-tabs --no-notes --show-signature --relative-date "
     "--parents --children --left-right --graph --no-decorate --source --mailmap --no-mailmap "
     "--use-mailmap --no-use-mailmap --log-size --follow --clear-decorations --count --objects "
     "--objects-edge --unpacked --no-min-parents --no-max-parents --exclude-first-parent-only "
     "--in-commit-order --no-graph --show-linear-break --stdin"},
    {"--branches --tags --remotes --ancestry-path --no-walk --pretty --expand-tabs --notes "
     "--show-notes --decorate --exclude-hidden",
     A},
    {"-n --max-count --skip --since --after --until --before --since-as-filter --author "
     "--committer --grep --grep-reflog --min-parents --max-parents --glob --exclude --format "
     "--encoding --date --decorate-refs --decorate-refs-exclude -L --missing --filter",
     V},
});

// Eight rows, the five for diffs first. log, show and rev-list use it, and their entries also set
// numbers, for forms such as "git log -3".
constexpr auto kLog = join(kDiffOptions, kLogOptions);

// -u has an optional value here: "git status -uno" hides untracked files, but in "git status -u
// no" the word no is a path.
constexpr Option kStatus[] = {
    {"-s --short -b --branch --show-stash --long -v --verbose -z --no-column --ahead-behind "
     "--no-ahead-behind --renames --no-renames --null"},
    {"--porcelain -u --untracked-files --ignore-submodules --ignored --column --find-renames", A},
};
// -u takes its upstream from the next word, unlike in kStatus. Small -c makes a copy and stops
// when the name is taken, while -C replaces that branch, so the two letters sit in different rows.
// --edit-description opens an editor, which is a program.
constexpr Option kBranch[] = {
    {"-a --all -r --remotes -v --verbose -l --list --show-current --no-color --no-column "
     "--no-abbrev -i --ignore-case --no-track --unset-upstream -c --copy --create-reflog -q "
     "--quiet --omit-empty --recurse-submodules"},
    {"--contains --no-contains --merged --no-merged --color --column --abbrev -t --track", A},
    {"--points-at --sort --format -u --set-upstream-to", V},
    {"-d -D --delete -m -M --move -f --force -C", Arity::None, Kind::Delicate, reason::kDeletes},
    {"--edit-description", Arity::None, Kind::Program},
};
// -c makes a branch and fails if the name exists; -C moves an existing one to a new place, and its
// old commits may lose their only name. In "git switch -c fix main" fix is the value and main the
// operand.
constexpr Option kSwitch[] = {
    {"-d --detach --guess --no-guess --no-track -q --quiet --progress --no-progress -m --merge "
     "--ignore-other-worktrees --no-recurse-submodules"},
    {"-c --create --conflict", V},
    {"-t --track --recurse-submodules", A},
    {"-C --force-create --orphan", V, Kind::Delicate, reason::kOverwrites},
    {"-f --force --discard-changes", Arity::None, Kind::Delicate, reason::kOverwrites},
};
// The new branch's name must count as a value of -b, because checkout_check counts operands: "git
// checkout -b fix main" leaves just main. --ours and --theirs put one side's version over a
// conflicted file, so they are with --force.
constexpr Option kCheckout[] = {
    {"-q --quiet --progress --no-progress --detach -l --guess --no-guess --no-track -m --merge "
     "-p --patch --ignore-other-worktrees --overlay --no-overlay --ignore-skip-worktree-bits "
     "--no-recurse-submodules"},
    {"-b --conflict", V},
    {"-t --track --recurse-submodules", A},
    {"-B --orphan --pathspec-from-file", V, Kind::Delicate, reason::kOverwrites},
    {"-f --force --ours --theirs --pathspec-file-nul", Arity::None, Kind::Delicate,
     reason::kOverwrites},
};
// One operand names a branch or a commit; paths after "--", ".", or a second operand put
// files back over their changes, as does a name that is a file in the folder.
std::string_view checkout_check(const Invocation& in) {
  // ended_at is set when the line has "--". It needs its own test because "git checkout -- a.txt"
  // has one operand and would pass the count; "git checkout main a.txt" has two and is caught by
  // it.
  if (in.ended_at >= 0 || in.operands.size() > 1) return reason::kOverwrites;
  // At most one operand is left here. With none, the loop does nothing and the answer is no
  // objection.
  for (const Arg& a : in.operands) {
    // A slash may mean a path or a branch such as fix/login; the text does not tell which, so both
    // get the reason.
    if (a.text == "." || a.text.find('/') != std::string_view::npos) return reason::kOverwrites;
    // Joined to an empty folder, the name would be looked up in this process's own working folder,
    // which says nothing about the session.
    if (!in.facts.folder.empty()) {
      // The error_code form keeps exists from throwing. A missing file is no error and gives
      // false, so a plain branch name passes. A lookup that fails for another reason leaves ec
      // set, and that counts as if the file were there.
      std::error_code ec;
      if (std::filesystem::exists(in.facts.folder / a.text, ec) || ec) return reason::kOverwrites;
    }
  }
  return {};
}
// -S and -W are plain flags here because their meaning depends on each other; restore_check reads
// them together by these spellings.
constexpr Option kRestore[] = {
    {"-p --patch -W --worktree -S --staged -q --quiet --progress --no-progress -m --merge "
     "--ignore-unmerged --ignore-skip-worktree-bits --no-recurse-submodules --overlay "
     "--no-overlay --pathspec-file-nul"},
    {"-s --source --conflict --pathspec-from-file", V},
    {"--recurse-submodules", A},
    {"--ours --theirs", Arity::None, Kind::Delicate, reason::kOverwrites},
};
// Without options git restore writes the files in the worktree, and --staged alone limits it to
// the index. So "git restore --staged a" passes, while "git restore a" and "git restore -S -W a"
// replace a on disk and get the reason.
std::string_view restore_check(const Invocation& in) {
  if (used(in, "-S --staged") && !used(in, "-W --worktree")) return {};
  return reason::kOverwrites;
}
// --soft and --mixed, the default, move the branch or the index and leave files on disk alone.
// --hard, --merge and --keep also change the worktree.
constexpr Option kReset[] = {
    {"--soft --mixed -N -q --quiet --no-refresh --refresh -p --patch --pathspec-file-nul "
     "--no-recurse-submodules"},
    {"--pathspec-from-file", V},
    {"--recurse-submodules", A},
    {"--hard --merge --keep", Arity::None, Kind::Delicate, reason::kOverwrites},
};
// In "git commit -m fix a.txt" fix is the message and a.txt a path. -S is different: its key must
// be joined, so in "git commit -S a.txt" the word a.txt is still a path.
constexpr Option kCommit[] = {
    {"-a --all -p --patch --reset-author --short --branch --porcelain --long -z --null -s "
     "--signoff --no-signoff -n --no-verify --verify -e --edit --no-edit --amend "
     "--no-post-rewrite -i --include -o --only --pathspec-file-nul -v --verbose -q --quiet "
     "--dry-run --status --no-status --no-gpg-sign --allow-empty --allow-empty-message"},
    {"-C --reuse-message -c --reedit-message --fixup --squash -F --file --author --date -m "
     "--message -t --template --trailer --pathspec-from-file --cleanup",
     V},
    {"-u --untracked-files -S --gpg-sign", A},
};
// -f takes in files that the ignore rules would leave out. -e opens the patch in an editor before
// it is staged, hence the Program row.
constexpr Option kAdd[] = {
    {"-n --dry-run -v --verbose -i --interactive -p --patch -u --update -A --all "
     "--no-ignore-removal --no-all --ignore-removal -N --intent-to-add --refresh --ignore-errors "
     "--ignore-missing --no-warn-embedded-repo --renormalize --pathspec-file-nul --sparse"},
    {"--chmod --pathspec-from-file", V},
    {"-e --edit", Arity::None, Kind::Program},
    {"-f --force", Arity::None, Kind::Delicate, reason::kOverwrites},
};

// A std::array so that pull can join it with the merge options. --upload-pack names the program to
// run on the other side. --prune-tags removes local tags that the remote lacks, which is why it
// gives the reason for deleting and not the one for overwriting.
constexpr auto kFetchOptions = std::to_array<Option>({
    {"--all -a --append --atomic --unshallow --update-shallow --negotiate-only --dry-run "
     "--write-fetch-head --no-write-fetch-head -k --keep --multiple --auto-maintenance "
     "--no-auto-maintenance --auto-gc --no-auto-gc --write-commit-graph --no-write-commit-graph "
     "--prefetch -p --prune -n --no-tags --refetch -t --tags --no-recurse-submodules "
     "--set-upstream -q --quiet -v --verbose --progress --no-progress --show-forced-updates "
     "--no-show-forced-updates -4 -6 --ipv4 --ipv6 --porcelain --no-prune"},
    {"--depth --deepen --shallow-since --shallow-exclude --negotiation-tip --refmap -j --jobs "
     "--submodule-prefix -o --server-option --filter",
     V},
    {"--recurse-submodules", A},
    {"--upload-pack", V, Kind::Program},
    {"-f --force", Arity::None, Kind::Delicate, reason::kOverwrites},
    {"-P --prune-tags --update-head-ok", Arity::None, Kind::Delicate, reason::kDeletes},
});
// A refspec that forces ("+a:b") moves a local branch over its own commits; a transport that
// runs a command is a program.
std::string_view refspec_check(const Invocation& in) {
  // fetch, pull and remote add share this check, so an operand may be a remote's name, its address
  // or a refspec. In "git fetch origin +main:main" origin passes and the second operand gives the
  // reason.
  for (const Arg& a : in.operands) {
    // The prefixes below cannot be looked for in a word whose text is not known.
    if (a.any) return reason::kVariable;
    if (a.text.starts_with('+') || a.text.starts_with("ext::") || a.text.starts_with("fd::"))
      return reason::kOverwrites;
  }
  // Only pull has a strategy option among the users of this check; for fetch and remote add this
  // finds none and returns no objection.
  return strategy_check(in);
}
// Serves merge and, joined, pull; --rebase is there for pull. -s and -X take the next word, so in
// "git merge -s ours topic" ours is the strategy that strategy_check reads and topic the branch.
constexpr auto kMergeOptions = std::to_array<Option>({
    {"--commit --no-commit -e --edit --no-edit --ff --no-ff --ff-only --no-log --signoff "
     "--no-signoff --stat -n --no-stat --squash --no-squash --verify --no-verify "
     "--verify-signatures --no-verify-signatures --summary --no-summary --autostash "
     "--no-autostash --allow-unrelated-histories --rerere-autoupdate --no-rerere-autoupdate "
     "--overwrite-ignore --no-overwrite-ignore --abort --quit --continue --no-gpg-sign "
     "--no-rebase"},
    {"--log -S --gpg-sign -r --rebase", A},
    {"--cleanup -s --strategy -X --strategy-option -m -F --file --into-name", V},
});
// Six rows from fetch and then three from merge, as pull is a fetch followed by a merge or a
// rebase.
constexpr auto kPull = join(kFetchOptions, kMergeOptions);

// -c takes a value like the second row but must keep a row to itself, as clone_check finds it as
// kClone[3]. Hooks in a --template folder are copied into the new repository, so its value counts
// as a program. --separate-git-dir names a second place that is written.
constexpr Option kClone[] = {
    {"-l --local -s --shared --no-hardlinks -q --quiet -v --verbose --progress -n --no-checkout "
     "--bare --mirror --dissociate --single-branch --no-single-branch --no-tags --tags "
     "--shallow-submodules --no-shallow-submodules --remote-submodules --no-remote-submodules "
     "--sparse --also-filter-submodules --reject-shallow --no-reject-shallow"},
    {"-o --origin -b --branch --reference --reference-if-able --depth --shallow-since "
     "--shallow-exclude -j --jobs --filter --bundle-uri --server-option --ref-format --revision",
     V},
    {"--recurse-submodules", A},
    {"-c --config", V},
    {"-u --upload-pack --template", V, Kind::Program},
    {"--separate-git-dir", V, Kind::Writes},
};
// The folder a clone writes must be new; without one it is the repository's last name.
std::string_view clone_check(const Invocation& in) {
  // "clone -c" stores the setting in the new repository, where it goes on working after this call,
  // so it has the same limit as the global -c: only a known value with a plain key.
  for (const Seen& s : in.options)
    if (s.option == &kClone[3] && (s.value.any || !plain_config_key(config_key(s.value.text))))
      return reason::kRunsProgram;
  // clone takes a source and at most one folder. The empty test also makes the use of operands[0]
  // below valid.
  if (in.operands.empty() || in.operands.size() > 2) return reason::kUnknownOption;
  for (const Arg& a : in.operands)
    if (a.any) return reason::kVariable;
  // A view into the operand's own text, so it must not outlive the invocation. It never leaves
  // this function.
  const std::string_view url = in.operands[0].text;
  // These transports run a command to reach the other side, so clone gives the reason for programs
  // here.
  if (url.starts_with("ext::") || url.starts_with("fd::")) return reason::kRunsProgram;
  // The folder is worked out before anything is judged, because new_file_check needs a name even
  // when the line gives none.
  std::string dir;
  if (in.operands.size() == 2) {
    dir = in.operands[1].text;
  } else {
    // For "host:team/app.git/" the slash goes first, then ".git", and what follows the last "/" or
    // ":" is "app". Slashes must go before the suffix, or ends_with would not see ".git" behind
    // them.
    std::string_view u = url;
    while (u.ends_with('/')) u.remove_suffix(1);
    // One suffix is removed, so "app.git.git" leaves "app.git".
    if (u.ends_with(".git")) u.remove_suffix(4);
    // The colon covers the short form "host:app", which has no slash. With neither sign, as in
    // "app", the whole text is the name.
    const auto cut = u.find_last_of("/:");
    dir = std::string(cut == std::string_view::npos ? u : u.substr(cut + 1));
  }
  // This must come before the folder is recorded: a clone that gets a reason writes nothing, so
  // its folder must not be listed as written.
  if (auto why = new_file_check(in, {dir}); !why.empty()) return why;
  // What it fetched is no project's: a build the line starts there runs it.
  if (in.written) in.written->push_back(normal_path(dir));
  return {};
}

// -w takes its widths joined, as in "-w80,6"; in "git shortlog -w 80" the 80 would be read as a
// revision.
constexpr Option kShortlog[] = {
    {"-n --numbered -s --summary -e --email -c --committer --all --no-merges --merges"},
    {"-w", A},
    {"--format --group --since --until --author", V}};
// In "git blame -L 10,20 a.c" the range is a value and a.c the file. -M and -C take a score only
// when it is joined, as in -C40.
constexpr Option kBlame[] = {
    {"-b --root --show-stats -l -t -p --porcelain --line-porcelain --incremental --progress "
     "--no-progress --color-lines --color-by-age -e --show-email -w -s -f --show-name -n "
     "--show-number -c --score-debug --first-parent"},
    {"-M -C --abbrev", A},
    {"-L -S --reverse --encoding --contents --date --ignore-rev --ignore-revs-file", V}};
// grep_check depends on four things in this table: --no-index, --untracked and
// --no-exclude-standard decide whether folders are walked, and -e or -f decides where the paths
// begin. -O opens the matches in a pager, and its name is optional, so the row is both attached
// and a program.
constexpr Option kGrep[] = {
    {"--cached --no-index --untracked --no-exclude-standard --exclude-standard "
     "--recurse-submodules -a --text --textconv --no-textconv -i --ignore-case -I --no-recursive "
     "-r --recursive -w --word-regexp -v --invert-match -h -H --full-name -E --extended-regexp -G "
     "--basic-regexp -F --fixed-strings -P --perl-regexp -n --line-number --column -l "
     "--files-with-matches --name-only -L --files-without-match -z --null -o --only-matching -c "
     "--count --no-color --break --heading -p --show-function -W --function-context --and --or "
     "--not --all-match -q --quiet"},
    {"--color", A},
    {"--max-depth -A --after-context -B --before-context -C --context --threads -f -e -m "
     "--max-count",
     V},
    {"-O --open-files-in-pager", A, Kind::Program},
};
// Outside the repository's index git reads whole folders, ignored files too, as grep -r and
// diff -r do: each must be the session's, and hold no private file.
std::string_view folders_check(const Invocation& in, std::size_t from) {
  // from is the number of leading operands that are not paths. When nothing comes after them git
  // starts from the current folder: "git grep --no-index foo" has one operand and from is 1, so
  // "." is weighed.
  if (in.operands.size() <= from) return tree_check(in, {"."}, true, false);
  // For "git grep --no-index foo src docs" k starts at 1, so src and docs are weighed and the
  // pattern foo is not taken for a folder.
  for (std::size_t k = from; k < in.operands.size(); ++k)
    if (auto why = tree_check(in, in.operands[k], true, false); !why.empty()) return why;
  return {};
}
// --untracked alone still leaves out ignored files, so it asks for no walk; only together with
// --no-exclude-standard does it reach them, as --no-index can.
std::string_view grep_check(const Invocation& in) {
  if (!used(in, "--no-index") && !(used(in, "--untracked") && used(in, "--no-exclude-standard")))
    return {};
  // The first operand is the pattern unless -e or -f has given one. In "git grep --no-index -e foo
  // src" foo is a value, so counting starts at 0 and src is not skipped.
  return folders_check(in, used(in, "-e -f") ? 0 : 1);
}
// With --no-index both operands are paths on disk, so counting starts at 0. Otherwise git compares
// what the repository tracks, and there is no folder to walk.
std::string_view diff_check(const Invocation& in) {
  return used(in, "--no-index") ? folders_check(in, 0) : std::string_view{};
}
// -x takes a pattern and -X a file of patterns, both from the next word: in "git ls-files -o -x
// tmp" tmp is not a path to list.
constexpr Option kLsFiles[] = {
    {"-c --cached -d --deleted -m --modified -o --others -i --ignored -s --stage -u --unmerged -k "
     "--killed --directory --no-empty-directory --eol -z --deduplicate --exclude-standard "
     "--error-unmatch -t -v -f --full-name --recurse-submodules --debug --sparse --resolve-undo"},
    {"--abbrev", A},
    {"-x --exclude -X --exclude-from --exclude-per-directory --with-tree --format", V}};
constexpr Option kLsTree[] = {{"-d -r -t -l --long -z --name-only --name-status --object-only "
                               "--full-name --full-tree"},
                              {"--abbrev", A},
                              {"--format", V}};
// --upload-pack names the program that answers on the other side. The other options only filter or
// sort, but the entry still sets network, since the command asks a remote.
constexpr Option kLsRemote[] = {{"--heads --tags -b --branches --refs -q --quiet --exit-code "
                                 "--get-url --symref"},
                                {"--sort -o --server-option", V},
                                {"--upload-pack", V, Kind::Program}};
// "git rev-parse --short HEAD" has HEAD as its revision, while "--short=8" sets a length. With
// --short in the V row the revision would vanish into the option.
constexpr Option kRevParse[] = {
    {"--verify -q --quiet --show-toplevel --show-prefix --show-cdup --git-dir --git-common-dir "
     "--absolute-git-dir --is-inside-work-tree --is-inside-git-dir --is-bare-repository "
     "--is-shallow-repository --symbolic --symbolic-full-name --all --local-env-vars "
     "--show-superproject-working-tree --shared-index-path --show-ref-format --revs-only "
     "--no-revs --flags --no-flags --sq --sq-quote --keep-dashdash --stop-at-non-option "
     "--stuck-long"},
    {"--abbrev-ref --short --branches --tags --remotes --show-object-format", A},
    {"--glob --exclude --path-format --git-path --default --prefix --disambiguate --since "
     "--until --after --before --resolve-git-dir",
     V}};
// --dirty may carry a mark, as in "--dirty=-local", so the word after a bare --dirty is not its
// value. --match always takes one.
constexpr Option kDescribe[] = {{"--all --tags --contains --exact-match --debug --long --always "
                                 "--first-parent"},
                                {"--abbrev --dirty --broken", A},
                                {"--candidates --match --exclude", V}};
constexpr Option kShowRef[] = {{"--head --branches --heads --tags -d --dereference -s --verify -q "
                                "--quiet --exists"},
                               {"--hash --abbrev --exclude-existing", A}};
// In "git for-each-ref --count 3 refs/tags" the 3 is a limit and refs/tags the pattern.
constexpr Option kForEachRef[] = {{"--shell --perl --python --tcl --ignore-case --omit-empty "
                                   "--include-root-refs --stdin"},
                                  {"--merged --no-merged --contains --no-contains --color", A},
                                  {"--count --sort --format --points-at --exclude", V}};
// The --batch family takes an optional format joined with "=". The object names then come from
// standard input and not from the operands.
constexpr Option kCatFile[] = {{"-t -s -e -p --textconv --filters --batch-all-objects --buffer "
                                "--follow-symlinks --unordered -z -Z --allow-unknown-type "
                                "--use-mailmap --no-mailmap"},
                               {"--batch --batch-check --batch-command", A},
                               {"--path", V}};
constexpr Option kMergeBase[] = {{"-a --all --octopus --independent --is-ancestor --fork-point"}};
constexpr Option kNameRev[] = {{"--tags --all --annotate-stdin --name-only --no-undefined "
                                "--always"},
                               {"--refs --exclude", V}};
constexpr Option kCountObjects[] = {{"-v --verbose -H --human-readable"}};
constexpr Option kVersion[] = {{"--build-options"}};
// -w shows the page in a web browser, so it counts as starting a program.
constexpr Option kHelp[] = {{"-a --all -g --guides -c --config -i --info -m --man "
                             "--no-external-commands --no-aliases --user-interfaces "
                             "--developer-interfaces --verbose"},
                            {"-w --web", Arity::None, Kind::Program}};
// git column lays out what it reads from standard input. Its entry therefore allows no operands,
// and each option takes a value.
constexpr Option kColumn[] = {{"--command --mode --raw-mode --width --indent --nl --padding", V}};
// Little to list here, but the entry sets network: request-pull asks the named repository whether
// the commits are there.
constexpr Option kRequestPull[] = {{"-p"}};
constexpr Option kFmtMergeMsg[] = {{"--no-log"},
                                   {"--log", A},
                                   {"-m --message -F --file "
                                    "--into-name",
                                    V}};
// These options stand before the subcommand. Which subcommands are known is up to kMidxSub, which
// names only verify.
constexpr Option kMidx[] = {{"--progress --no-progress"}, {"--object-dir", V}};
constexpr Option kWorktreeList[] = {{"--porcelain -v --verbose -z"}, {"--expire", V}};
constexpr Option kStashShow[] = {{"-u --include-untracked --only-untracked"}};
// kStashShow is a built-in array, so to_array copies it into the form join takes. The result has
// six rows, five of them for diffs.
constexpr auto kStashShowAll = join(kDiffOptions, std::to_array(kStashShow));
// Shared by push and the older save. In "git stash push -m wip a.c" wip is the message and a.c the
// path to put away.
constexpr Option kStashPush[] = {
    {"-p --patch -S --staged -k --keep-index --no-keep-index -u --include-untracked -a --all -q "
     "--quiet --pathspec-file-nul"},
    {"-m --message --pathspec-from-file", V}};
// Serves pop, apply, branch and create, so an option added for one is accepted for all four.
constexpr Option kStashApply[] = {{"--index -q --quiet"}};
// The second level below "git stash". drop and clear throw saved work away, so their names alone
// give the reason and their options are not read.
constexpr Program kStash[] = {
    {.names = "list", .options = kLogOptions},
    {.names = "show", .options = kStashShowAll},
    {.names = "push save", .options = kStashPush},
    {.names = "pop apply", .options = kStashApply},
    {.names = "branch", .options = kStashApply},
    {.names = "create", .options = kStashApply},
    {.names = "drop clear", .style = Style::Raw, .why = reason::kDeletes},
};
// -n takes a line count only when joined, as in -n3. -f moves a tag that exists, and its old
// target loses the name, so it shares the row and the reason of -d.
constexpr Option kTag[] = {
    {"-l --list -i --ignore-case --no-column -a --annotate -s --sign -e --edit --no-edit "
     "--create-reflog -v --verify --omit-empty"},
    {"-n --color --column --contains --no-contains --merged --no-merged", A},
    {"--sort --format --points-at -u --local-user -m --message -F --file --cleanup --trailer", V},
    {"-d --delete -f --force", Arity::None, Kind::Delicate, reason::kDeletes},
};
constexpr Option kRemoteShow[] = {{"-n"}};
constexpr Option kRemoteUrl[] = {{"--push --all"}};
// Adding a remote only writes its name and address, so the kRemote entry does not set network. -f
// fetches at once, and it alone carries that mark.
constexpr Option kRemoteAdd[] = {
    {"--tags --no-tags"}, {"-t -m", V}, {"--mirror", A}, {"-f", Arity::None, Kind::Network}};
constexpr Option kRemoteUpdate[] = {{"-p --prune"}};
// -v belongs to remote itself and comes before the subcommand, as in "git remote -v", so the
// kRemote tables do not repeat it.
constexpr Option kRemoteVerbose[] = {{"-v --verbose"}};
// add goes through refspec_check because its second operand is an address, which may name a
// transport that runs a command. The last entry groups the ways to change or drop a remote that
// exists under one reason.
constexpr Program kRemote[] = {
    {.names = "show", .options = kRemoteShow, .network = true},
    {.names = "get-url", .options = kRemoteUrl},
    {.names = "add", .options = kRemoteAdd, .check = refspec_check},
    {.names = "update", .options = kRemoteUpdate, .network = true},
    {.names = "remove rm rename set-url set-head set-branches prune",
     .style = Style::Raw,
     .why = reason::kHistory},
};

// The options that write are marked Harmless here on purpose of order: config_check looks for them
// by name and gives the reason for git's configuration. Removing one from that check would leave
// it with no reason from this row. -e opens an editor and is settled by the table.
constexpr Option kConfig[] = {
    {"--get --get-all --get-regexp --get-urlmatch --list -l --show-origin --show-scope "
     "--name-only -z --null --bool --int --bool-or-int --path --expiry-date --includes "
     "--no-includes --local --worktree --global --system --fixed-value"},
    {"--type --default --blob --get-color --get-colorbool", V},
    {"-f --file", V},
    {"--add --replace-all --unset --unset-all --rename-section --remove-section", Arity::None,
     Kind::Harmless},
    {"-e --edit", Arity::None, Kind::Program},
};
// Reading is harmless. A write, even to this repository's own config, may plant a program
// that later plain lines run (a pager, a monitor, hooks, an alias).
std::string_view config_check(const Invocation& in) {
  // An unknown word could be a key, a value or "set", and the rest of this check depends on which
  // it is.
  for (const Arg& a : in.operands)
    if (a.any) return reason::kVariable;
  const auto& ops = in.operands;
  // git config takes "--" as a word: "git config core.pager --" sets the pager to "--".
  if (in.ended_at >= 0) return reason::kGitConfig;
  // Writing options are tested before reading ones, so a line that has both is judged by the
  // write.
  if (used(in, "--add --replace-all --unset --unset-all --rename-section --remove-section"))
    return reason::kGitConfig;
  // With these options a second operand is no new value: in "git config --get user.name x" the x
  // is a pattern. They must be settled here, or the count below would take the line for a write.
  if (used(in,
           "--get --get-all --get-regexp --get-urlmatch --list -l --get-color "
           "--get-colorbool"))
    return {};
  // The newer form has its verb as the first operand. "git config get user.name" has two operands,
  // so it too must be settled before the count.
  if (!ops.empty() && (ops[0].text == "list" || ops[0].text == "get")) return {};
  // One word is a key to read: "git config user.name" prints it. A second word would be the value
  // to store, so "git config user.name x" falls through to the reason. A lone set or unset is kept
  // out because it is a verb for writing.
  if (ops.size() <= 1 && (ops.empty() || (ops[0].text != "set" && ops[0].text != "unset")))
    return {};
  return reason::kGitConfig;
}

// As with clone, hooks in a --template folder are copied into the repository, so its value counts
// as a program. --shared takes its mode joined, as in "--shared=group".
constexpr Option kInit[] = {{"-q --quiet --bare"},
                            {"--object-format --ref-format -b --initial-branch", V},
                            {"--shared", A},
                            {"--template", V, Kind::Program},
                            {"--separate-git-dir", V, Kind::Writes}};
// A repository made elsewhere, the home folder say, takes in everything under it; made again
// where one is, it rewrites that one's configuration.
std::string_view init_check(const Invocation& in) {
  // "." is left out because the session folder exists already, and a test for something new would
  // turn it down. It is weighed below by whether it holds a repository.
  for (const Arg& a : in.operands)
    if (a.any || a.text != ".")
      if (auto why = new_file_check(in, a); !why.empty()) return why;
  // Another folder has been weighed above and needs no more. What remains is init with no operand
  // or with ".", and both mean the session folder.
  if (!in.operands.empty() && in.operands.back().text != ".") return {};
  // With the folder unknown there is no place to look for .git, so the answer is the stricter one.
  if (in.facts.folder.empty()) return reason::kOverwrites;
  std::error_code ec;
  // symlink_status looks at .git itself and not at what it points to, so a link with a missing
  // target still counts as being there. So does a plain file, which git uses for linked worktrees.
  const auto git = std::filesystem::symlink_status(in.facts.folder / ".git", ec);
  // A missing .git can come back as this error code, and that is the good case. Any other error
  // means the folder could not be looked at, and that is treated as if a repository were there.
  if (ec && ec != std::errc::no_such_file_or_directory) return reason::kOverwrites;
  // The && binds before the ?:, so the reason needs both a lookup without error and something
  // found.
  return !ec && git.type() != std::filesystem::file_type::not_found ? reason::kOverwrites
                                                                    : std::string_view{};
}
// -n only shows what would happen here; in the table of plain mv it means not to overwrite. The
// entry in kGitSubcommands treats the last operand as the place written.
constexpr Option kMv[] = {{"-v --verbose -n --dry-run -k --sparse"},
                          {"-f --force", Arity::None, Kind::Delicate, reason::kOverwrites}};
// Shared with revert. In "git revert -m 1 HEAD" the 1 picks the parent to keep and HEAD is the
// commit.
constexpr Option kCherryPick[] = {
    {"-e --edit --no-edit -n --no-commit -s --signoff -x --no-gpg-sign --ff --allow-empty "
     "--allow-empty-message --keep-redundant-commits --rerere-autoupdate --no-rerere-autoupdate "
     "--continue --skip --quit --abort --reference"},
    {"-S --gpg-sign", A},
    {"-m --mainline --empty --cleanup --strategy -X --strategy-option", V}};
// run starts a command at every step, and visualize and view start a viewer. They are Raw because
// what follows them is another command's words, not options of git.
constexpr Program kBisect[] = {
    {.names = "start bad good new old skip reset log terms"},
    {.names = "run visualize view replay", .style = Style::Raw, .why = reason::kRunsProgram},
};
constexpr Option kSubmoduleStatus[] = {{"--cached --recursive -q --quiet"}};
// -n limits the commits shown and takes the next word, so it needs its own row.
constexpr Option kSubmoduleSummary[] = {{"--cached --files"}, {"-n --summary-limit", V}};
// Only the two subcommands that report are named. Those that fetch or change a submodule have no
// entry.
constexpr Program kSubmodule[] = {
    {.names = "status", .options = kSubmoduleStatus},
    {.names = "summary", .options = kSubmoduleSummary},
};
// Three values need three marks: --remote reaches another machine, --exec names the program to run
// there, and -o names the file to write. -0 to -9 are compression levels and are listed as plain
// flags.
constexpr Option kArchive[] = {{"-l --list -v --verbose --worktree-attributes -0 -1 -2 -3 -4 -5 -6 "
                                "-7 -8 -9"},
                               {"--format --prefix --add-file --add-virtual-file --mtime", V},
                               {"--remote", V, Kind::Network},
                               {"--exec", V, Kind::Program},
                               {"-o --output", V, Kind::Writes}};
// Ten rows: five for diffs, three for log and two of its own. -o is a plain value here because
// format_patch_check already objects to every form that writes files.
constexpr auto kFormatPatch = join(kDiffOptions, kLogOptions,
                                   std::to_array<Option>({{"--stdout --cover-letter --numbered "
                                                           "-k --keep-subject --no-numbered "
                                                           "--signoff -s --no-signature "
                                                           "--zero-commit --progress -q "
                                                           "--quiet --no-binary --rfc "},
                                                          {"--subject-prefix --signature "
                                                           "--to --cc --from --base "
                                                           "--start-number -v --reroll-count "
                                                           "--suffix -o --output-directory",
                                                           V}}));
// Without --stdout git writes one file per commit and makes up the names from the subjects. No
// operand names those files, so the reason has to come from here.
std::string_view format_patch_check(const Invocation& in) {
  return used(in, "--stdout") ? std::string_view{} : reason::kWrites;
}
// --apply is in the delicate row because it makes git apply the patch even when --stat or --check
// is given. apply_check alone would let "git apply --stat --apply" through; this row gives the
// reason.
constexpr Option kApply[] = {{"--stat --numstat --summary --check -z -v --verbose -q --quiet "
                              "--allow-empty --recount --inaccurate-eof --unidiff-zero -R "
                              "--reverse"},
                             {"-p -C --exclude --include --directory --whitespace", V},
                             {"--cached --index -3 --3way --reject --apply --intent-to-add -N",
                              Arity::None, Kind::Delicate, reason::kOverwrites}};
// Each of these four turns applying off, so one is enough: "git apply --check a.patch" passes, and
// "git apply a.patch" changes files and gets the reason.
std::string_view apply_check(const Invocation& in) {
  return used(in, "--stat --numstat --summary --check") ? std::string_view{} : reason::kOverwrites;
}
constexpr Option kCheckIgnore[] = {
    {"-q --quiet -v --verbose -n --non-matching --stdin -z "
     "--no-index"}};
constexpr Option kCheckAttr[] = {{"-a --all --cached --stdin -z"}, {"--source", V}};
constexpr Option kCheckRefFormat[] = {
    {"--allow-onelevel --no-allow-onelevel --refspec-pattern "
     "--normalize --branch"}};
// -w also stores the object in the repository's database. That adds an object and leaves the files
// of the worktree as they are.
constexpr Option kHashObject[] = {
    {"--stdin --stdin-paths --no-filters --literally"}, {"-t --path", V}, {"-w", Arity::None}};
// --lost-found, with which fsck writes what it finds into the repository, has no row.
constexpr Option kFsck[] = {
    {"--unreachable --dangling --no-dangling --root --tags --cache "
     "--no-reflogs --full --no-full --connectivity-only --strict -v "
     "--verbose --progress --no-progress --name-objects "
     "--no-name-objects"}};
// --more and --reflog take their count joined, as in "--more=3", so a word after them is a branch.
constexpr Option kShowBranch[] = {{"-a --all -r --remotes --topo-order --date-order --current "
                                   "--no-color --sha1-name --no-name --list --independent "
                                   "--merge-base --topics --sparse"},
                                  {"--color --more -g --reflog", A}};
constexpr Option kCherry[] = {{"-v"}, {"--abbrev", A}};
// Shared by diff-tree, diff-files and diff-index: the five diff rows and one more. -r and --root
// have a meaning only for diff-tree.
constexpr auto kDiffTree = join(kDiffOptions, std::to_array<Option>({{"-r -t --root --stdin "
                                                                      "--always -v "
                                                                      "--no-commit-id"}}));
constexpr Option kMergeTree[] = {{"--write-tree --name-only --messages --no-messages -z "
                                  "--allow-unrelated-histories --trivial-merge --quiet"},
                                 {"--merge-base -X --strategy-option", V}};
// Seven rows. --left-only and --right-only are repeated here because kLogOptions, which also has
// them, is not part of this join.
constexpr auto kRangeDiff = join(kDiffOptions, std::to_array<Option>({{"--no-dual-color "
                                                                       "--left-only "
                                                                       "--right-only "
                                                                       "--no-notes"},
                                                                      {"--creation-factor "
                                                                       "--notes",
                                                                       V}}));
// Serves verify-commit and verify-tag, whose operands are the objects to verify.
constexpr Option kVerify[] = {{"-v --verbose --raw"}, {"--format", V}};
// notes has subcommands that add, edit or remove; only the two that read are named here.
constexpr Program kNotes[] = {{.names = "list show"}};
// These take no operand: a word that a runner or an expansion adds is not theirs to read.
constexpr Program kMidxSub[] = {{.names = "verify", .operands = Operands::None}};
constexpr Program kWorktree[] = {
    {.names = "list", .options = kWorktreeList, .operands = Operands::None}};
constexpr Program kSparse[] = {{.names = "list", .operands = Operands::None}};
constexpr Option kVar[] = {{"-l"}};

// The second level, reached after the global options. An entry has a check only where the meaning
// depends on operands or on options together; otherwise its table decides. network marks commands
// that talk to a remote, whatever their options. Subcommand entries point to one more table of the
// same kind. The Raw entries at the end give one reason for the name alone, so no option can
// soften it.
constexpr Program kGitSubcommands[] = {
    {.names = "status", .options = kStatus},
    {.names = "log whatchanged", .options = kLog, .numbers = true},
    {.names = "show", .options = kLog, .numbers = true},
    {.names = "diff", .options = kDiffOptions, .check = diff_check},
    {.names = "diff-tree diff-files diff-index", .options = kDiffTree},
    {.names = "range-diff", .options = kRangeDiff},
    {.names = "rev-list", .options = kLog, .numbers = true},
    {.names = "shortlog", .options = kShortlog},
    {.names = "blame annotate", .options = kBlame},
    {.names = "grep", .options = kGrep, .check = grep_check},
    {.names = "ls-files", .options = kLsFiles},
    {.names = "ls-tree", .options = kLsTree},
    {.names = "ls-remote", .options = kLsRemote, .network = true},
    {.names = "rev-parse", .options = kRevParse},
    {.names = "describe", .options = kDescribe},
    {.names = "show-ref", .options = kShowRef},
    {.names = "for-each-ref", .options = kForEachRef},
    {.names = "cat-file", .options = kCatFile},
    {.names = "merge-base", .options = kMergeBase},
    {.names = "name-rev", .options = kNameRev},
    {.names = "count-objects", .options = kCountObjects},
    {.names = "version", .options = kVersion},
    {.names = "help", .options = kHelp},
    {.names = "column", .options = kColumn, .operands = Operands::None},
    {.names = "request-pull", .options = kRequestPull, .network = true},
    {.names = "fmt-merge-msg", .options = kFmtMergeMsg},
    {.names = "multi-pack-index",
     .options = kMidx,
     .operands = Operands::Subcommand,
     .subcommands = kMidxSub},
    {.names = "worktree", .operands = Operands::Subcommand, .subcommands = kWorktree},
    {.names = "sparse-checkout", .operands = Operands::Subcommand, .subcommands = kSparse},
    {.names = "notes", .operands = Operands::Subcommand, .subcommands = kNotes},
    {.names = "stash", .operands = Operands::Subcommand, .subcommands = kStash},
    {.names = "branch", .options = kBranch},
    {.names = "switch", .options = kSwitch},
    {.names = "checkout", .options = kCheckout, .check = checkout_check},
    {.names = "restore", .options = kRestore, .check = restore_check},
    {.names = "reset", .options = kReset},
    {.names = "commit", .options = kCommit},
    {.names = "add", .options = kAdd},
    {.names = "fetch", .options = kFetchOptions, .network = true, .check = refspec_check},
    {.names = "pull", .options = kPull, .network = true, .check = refspec_check},
    {.names = "clone", .options = kClone, .network = true, .check = clone_check},
    {.names = "merge", .options = kMergeOptions, .check = strategy_check},
    {.names = "cherry-pick revert", .options = kCherryPick, .check = strategy_check},
    {.names = "bisect", .operands = Operands::Subcommand, .subcommands = kBisect},
    {.names = "submodule", .operands = Operands::Subcommand, .subcommands = kSubmodule},
    {.names = "tag", .options = kTag},
    {.names = "remote",
     .options = kRemoteVerbose,
     .operands = Operands::Subcommand,
     .subcommands = kRemote},
    // Its options end at the key: "git config a.b --show-origin" sets a.b to "--show-origin".
    {.names = "config", .options = kConfig, .in_order = true, .check = config_check},
    {.names = "init", .options = kInit, .check = init_check},
    {.names = "mv", .options = kMv, .operands = Operands::Last},
    {.names = "archive", .options = kArchive},
    {.names = "format-patch", .options = kFormatPatch, .check = format_patch_check},
    {.names = "apply", .options = kApply, .check = apply_check},
    {.names = "check-ignore", .options = kCheckIgnore},
    {.names = "check-attr", .options = kCheckAttr},
    {.names = "check-ref-format", .options = kCheckRefFormat},
    {.names = "hash-object", .options = kHashObject},
    {.names = "fsck", .options = kFsck},
    {.names = "show-branch", .options = kShowBranch},
    {.names = "cherry", .options = kCherry},
    {.names = "merge-tree", .options = kMergeTree},
    {.names = "verify-commit verify-tag", .options = kVerify},
    {.names = "var", .options = kVar},
    {.names = "push send-email", .style = Style::Raw, .why = reason::kSends},
    {.names = "rebase filter-branch filter-repo replace update-ref reflog",
     .style = Style::Raw,
     .why = reason::kHistory},
    {.names = "rm clean gc prune", .style = Style::Raw, .why = reason::kDeletes},
    {.names = "merge-file checkout-index read-tree",
     .style = Style::Raw,
     .why = reason::kOverwrites},
};

// A single entry. In "git -C sub log -3" global_check weighs -C with its value, and log is looked
// up in kGitSubcommands, whose tables then judge the rest.
constexpr Program kGit[] = {
    {.names = "git",
     .style = Style::Git,
     .options = kGlobal,
     .operands = Operands::Subcommand,
     .subcommands = kGitSubcommands,
     .check = global_check},
};

}  // namespace

// Hands out a view of a constant table with static storage. The nested tables are constants too,
// so the caller may keep the span for the whole run.
std::span<const Program> git_programs() {
  return kGit;
}

}  // namespace tevask::policy
