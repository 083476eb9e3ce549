/*
 * Judges whether a command line, or one program with its arguments, is delicate: it may destroy
 * data, change the system, run further code or touch private paths. reading_delicate takes the
 * commands of a line in order and checks assignments, redirects and words, then wraps the words in
 * an Argv and a Call that program_rules hands to the rule of the program's family. Wrappers and
 * runners start the same rules again on the program they run, while a text that a shell would read
 * goes back through line_delicate as a line of its own. That recursion is bounded twice, by the
 * depth carried in Call and by the thread's counter of nested programs. The paths written by
 * earlier commands are shared through LineState, so the commands must be judged in the order they
 * run.
 */
#include "policy/command_rules.hpp"

#include <algorithm>
#include <array>
#include <forward_list>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "policy/bash_reading.hpp"
#include "policy/powershell_risk.hpp"
#include "policy/private_paths.hpp"
#include "policy/programs/text.hpp"

namespace tevask::policy {
namespace {

using namespace std::string_view_literals;

// The length is part of the type, so `in` and Call::any take a table of whatever size by
// deduction, and short tables can be written in place, as in Table<2>{"remove", "prune"}.
template <std::size_t N>
using Table = std::array<std::string_view, N>;

// An exact, case-sensitive comparison. Callers must bring the word into the case of the table
// first: lower case for programs, options and git keys, upper case for variables.
template <std::size_t N>
bool in(const Table<N>& table, std::string_view word) {
  // A linear scan is enough for tables this short or seldom asked; program names go through the
  // hash map of families() instead, and git's long list of subcommands through a set.
  return std::find(table.begin(), table.end(), word) != table.end();
}

// ---- The tables, one per family -------------------------------------------------------------

// Programs that delete, overwrite or format whatever they are given.
constexpr auto kDestructive = std::to_array<std::string_view>(
    {"rm", "rd", "ri", "dd", "del", "clc", "mkfs", "rmdir", "erase", "shred", "unlink", "format",
     "diskpart", "clear-disk", "remove-item", "format-volume", "clear-content", "clear-recyclebin",
     // Disks, partitions and file systems.
     "mke2fs", "mkswap", "mkntfs", "mkdosfs", "wipefs", "fdisk", "sfdisk", "cfdisk", "parted",
     "gdisk", "sgdisk", "blkdiscard", "badblocks", "fallocate", "lvremove", "vgremove", "pvremove",
     "cryptsetup", "mdadm", "dmsetup", "zpool", "srm", "wipe", "trash", "trash-put", "gio",
     // Copies that always overwrite, and renames that run code.
     "install", "rename", "prename", "perl-rename", "truncate",
     // PowerShell.
     "clear-item", "cli", "clear-itemproperty", "clp", "remove-itemproperty", "rp",
     "remove-partition", "initialize-disk", "remove-variable"});

// Programs that change rights, processes, services, accounts or settings, or write files from
// their input. They share Family::Dangerous with the table above, so the name alone decides and
// the arguments are not read: "kill -l" is delicate as much as "kill 1".
constexpr auto kPrivileged = std::to_array<std::string_view>(
    {"sudo", "su", "doas", "runas", "shutdown", "reboot", "halt", "poweroff", "restart-computer",
     "stop-computer", "logoff", "kill", "killall", "pkill", "taskkill", "stop-process", "spps",
     "reg", "regedit", "set-itemproperty", "sp", "new-itemproperty", "remove-itemproperty",
     "set-executionpolicy", "sc", "stop-service", "set-service", "remove-service", "new-service",
     "netsh", "bcdedit", "setx", "icacls", "takeown", "chmod", "chown", "chgrp", "attrib",
     "systemctl", "launchctl", "crontab", "schtasks", "iex", "invoke-expression", "mount", "umount",
     "set-content", "out-file", "tee",
     // The Linux system.
     "pkexec", "run0", "systemd-run", "chroot", "nsenter", "unshare", "setcap", "chattr", "usermod",
     "useradd", "userdel", "groupadd", "groupdel", "groupmod", "passwd", "chpasswd", "visudo",
     "modprobe", "insmod", "rmmod", "sysctl", "iptables", "ip6tables", "nft", "ufw", "firewall-cmd",
     "swapon", "swapoff", "update-grub", "grub-install", "loginctl", "init", "telinit", "killall5",
     "skill", "renice", "at", "batch", "service", "update-rc.d", "update-alternatives",
     "machinectl", "journalctl", "timedatectl", "hostnamectl",
     // PowerShell.
     "restart-service", "set-item", "si", "set-acl", "install-package", "uninstall-package",
     "install-module", "uninstall-module", "update-module", "register-scheduledtask",
     "unregister-scheduledtask", "set-alias", "sal", "new-alias", "nal"});

// Programs that run code from text or files they are given, or change how the shell itself
// reads later lines.
constexpr auto kCodeRunners = std::to_array<std::string_view>({"eval",
                                                               "source",
                                                               ".",
                                                               "fc",
                                                               "r",
                                                               "alias",
                                                               "trap",
                                                               "enable",
                                                               "bind",
                                                               "zmodload",
                                                               "autoload",
                                                               "sched",
                                                               "invoke-command",
                                                               "icm",
                                                               "start-job",
                                                               "sajb",
                                                               "add-type",
                                                               "import-module",
                                                               "ipmo",
                                                               "invoke-item",
                                                               "ii",
                                                               "at",
                                                               "expect",
                                                               "ssh",
                                                               "scp",
                                                               "sftp",
                                                               "nc",
                                                               "ncat",
                                                               "netcat",
                                                               "socat",
                                                               "telnet",
                                                               "ftp",
                                                               "make-shell"});

// Names as lowered_program leaves them, without folder or ".exe". A shell is not delicate by its
// name: shell_rules tells a script file from inline code. start_process_rules is stricter and
// refuses whatever is listed here.
constexpr auto kShells = std::to_array<std::string_view>(
    {"sh", "zsh", "cmd", "bash", "pwsh", "powershell", "dash", "ksh", "mksh", "ash", "fish", "csh",
     "tcsh", "yash", "rbash", "elvish", "nu", "xonsh"});
constexpr auto kInlineOptions = std::to_array<std::string_view>(
    {"-c", "/c", "/k", "-command", "-encodedcommand", "-enc", "-e"});

// Copying, moving and linking are admitted by copy_move_rules when nothing forces an overwrite.
// The same table tells writes_paths that the words of such a command may name new files.
constexpr auto kCopyMove = std::to_array<std::string_view>(
    {"mv", "cp", "ni", "move", "copy", "xcopy", "move-item", "copy-item", "new-item", "robocopy",
     "cpi", "mi", "ln", "link"});
// Exact words only; a force letter inside a cluster, as in "-rf", is found by cluster_has in
// copy_move_rules.
constexpr auto kOverwrite =
    std::to_array<std::string_view>({"-force", "-f", "--force", "/mir", "/purge", "/y"});

// Managers of the whole system's packages. Asking them is admitted and changing something is not,
// which the verbs in the next table decide: "apt list" passes, "apt install x" does not.
constexpr auto kSystemManagers = std::to_array<std::string_view>(
    {"winget", "choco",  "scoop", "brew",     "apt",     "apt-get",  "dnf",    "yum",
     "pacman", "zypper", "snap",  "aptitude", "flatpak", "apk",      "emerge", "nix-env",
     "port",   "pkg",    "opkg",  "rpm",      "dpkg",    "microdnf", "pkcon"});
// Compared with lower-cased words, so pacman's "-S" and "-Syu" are listed as "-s" and "-syu". The
// match is on the whole word: "pacman -Ss vim" arrives as "-ss", which is not listed, and the
// search passes.
constexpr auto kChangingVerbs = std::to_array<std::string_view>(
    {"install", "uninstall", "remove",       "upgrade",      "purge",     "update",    "autoremove",
     "add",     "del",       "dist-upgrade", "full-upgrade", "reinstall", "erase",     "-i",
     "-e",      "-u",        "-r",           "-p",           "-s",        "--install", "--remove",
     "--purge", "--erase",   "--upgrade",    "--configure",  "-syu",      "-sy",       "-rns",
     "-rs",     "-ivh",      "-uvh",         "--unpack"});

// Managers that work inside a project. Installing there is admitted for most of them;
// language_manager_rules adds the cases that reach beyond the project.
constexpr auto kLanguageManagers = std::to_array<std::string_view>(
    {"npm", "pnpm", "yarn", "bun", "pip", "pip3", "cargo", "gem", "composer", "dotnet", "pipx",
     "uv", "poetry", "conda", "mamba"});
// Verbs that act on the public registry or on the account used there. Their effect leaves the
// machine, so one of them is enough, whatever the manager.
constexpr auto kRegistryVerbs =
    std::to_array<std::string_view>({"publish", "unpublish", "deprecate", "owner", "yank", "login",
                                     "logout", "adduser", "dist-tag", "token", "access"});
// Delicate only together with a verb of the next table: "npm ls -g" lists and passes, "npm install
// -g x" changes what every project sees.
constexpr auto kGlobalFlags =
    std::to_array<std::string_view>({"-g", "--global", "--location=global"});
// Read together with kGlobalFlags only. An install without a global flag is left to the checks of
// the single managers that follow in language_manager_rules.
constexpr auto kInstallVerbs = std::to_array<std::string_view>(
    {"install", "i", "add", "uninstall", "remove", "rm", "un", "update", "link", "unlink"});

// Writing to these loses nothing, so they are the targets a ">" may have. In lower case, because
// PowerShell and Windows ignore case: callers lower the target before they ask is_null_target.
constexpr auto kNullTargets =
    std::to_array<std::string_view>({"nul", "nul:", "$null", "/dev/null"});

// Options whose value is the next word. git_subcommand has to step over that value, or in "git
// --git-dir x log" it would take "x" for the subcommand.
constexpr auto kGitValueOptions = std::to_array<std::string_view>(
    {"-c", "--git-dir", "--work-tree", "--namespace", "--config-env", "--super-prefix", "-C"});

// Subcommands of git that need nothing else to be delicate.
constexpr auto kGitAlways = std::to_array<std::string_view>(
    {"gc",          "push",          "clean",        "prune",      "rebase",       "reflog",
     "filter-repo", "filter-branch", "rm",           "update-ref", "replace",      "gui",
     "citool",      "send-email",    "request-pull", "daemon",     "http-backend", "shell",
     "upload-pack", "receive-pack",  "instaweb",     "archimport", "cvsimport",    "svn",
     "p4",          "quiltimport",   "fast-import",  "mergetool",  "difftool"});
// The subcommands a git line may name; any other is an alias or a program found on PATH.
constexpr auto kGitKnown = std::to_array<std::string_view>({"add",
                                                            "am",
                                                            "annotate",
                                                            "apply",
                                                            "archive",
                                                            "bisect",
                                                            "blame",
                                                            "branch",
                                                            "bundle",
                                                            "cat-file",
                                                            "check-attr",
                                                            "check-ignore",
                                                            "check-ref-format",
                                                            "checkout",
                                                            "cherry",
                                                            "cherry-pick",
                                                            "clone",
                                                            "commit",
                                                            "commit-tree",
                                                            "config",
                                                            "count-objects",
                                                            "describe",
                                                            "diff",
                                                            "diff-files",
                                                            "diff-index",
                                                            "diff-tree",
                                                            "fetch",
                                                            "for-each-ref",
                                                            "format-patch",
                                                            "fsck",
                                                            "grep",
                                                            "hash-object",
                                                            "help",
                                                            "init",
                                                            "log",
                                                            "ls-files",
                                                            "ls-remote",
                                                            "ls-tree",
                                                            "maintenance",
                                                            "merge",
                                                            "merge-base",
                                                            "merge-file",
                                                            "mv",
                                                            "name-rev",
                                                            "notes",
                                                            "pull",
                                                            "range-diff",
                                                            "read-tree",
                                                            "remote",
                                                            "repack",
                                                            "reset",
                                                            "restore",
                                                            "rev-list",
                                                            "rev-parse",
                                                            "revert",
                                                            "shortlog",
                                                            "show",
                                                            "show-branch",
                                                            "show-ref",
                                                            "sparse-checkout",
                                                            "stash",
                                                            "status",
                                                            "submodule",
                                                            "switch",
                                                            "symbolic-ref",
                                                            "tag",
                                                            "update-index",
                                                            "var",
                                                            "verify-commit",
                                                            "verify-tag",
                                                            "version",
                                                            "whatchanged",
                                                            "worktree",
                                                            "lfs",
                                                            "stage",
                                                            "fsck-objects",
                                                            "write-tree",
                                                            "mktree",
                                                            "mktag",
                                                            "unpack-objects",
                                                            "pack-objects",
                                                            "index-pack",
                                                            "verify-pack",
                                                            "prune-packed",
                                                            "rerere",
                                                            "blame",
                                                            "credential"});

// Config keys whose value git runs as a program or a command.
bool git_key_runs_program(std::string_view key) {
  // Keys in lower case, as git itself treats section and variable names without regard to case.
  // The caller passes the key without its "=value" when it comes from "-c".
  constexpr auto kExact = std::to_array<std::string_view>({"core.sshcommand",
                                                           "core.pager",
                                                           "core.editor",
                                                           "core.fsmonitor",
                                                           "core.hookspath",
                                                           "core.askpass",
                                                           "core.gitproxy",
                                                           "diff.external",
                                                           "credential.helper",
                                                           "gpg.program",
                                                           "sequence.editor",
                                                           "uploadpack.packobjectshook",
                                                           "include.path",
                                                           "ssh.variant",
                                                           "core.worktree",
                                                           "receive.procreceiverefs",
                                                           "remote.origin.uploadpack",
                                                           "remote.origin.receivepack",
                                                           "protocol.allow",
                                                           "http.proxy"});
  if (in(kExact, key)) return true;
  // Sections judged whole, because the middle part of their keys is a name chosen by the user:
  // "alias.co" and "filter.x.clean" cannot be listed one by one.
  for (std::string_view prefix :
       {"alias."sv, "filter."sv, "pager."sv, "includeif."sv, "protocol."sv, "gpg."sv,
        "credential."sv, "merge."sv, "mergetool."sv, "difftool."sv, "remote."sv, "url."sv})
    if (key.starts_with(prefix)) return true;
  // Keys known by their last part, whatever section they stand in: "diff.word.textconv" is caught
  // here, as no prefix above covers "diff.".
  for (std::string_view suffix : {".textconv"sv, ".command"sv, ".cmd"sv, ".driver"sv, ".helper"sv,
                                  ".program"sv, ".hookspath"sv})
    if (key.ends_with(suffix)) return true;
  // Ordinary keys such as "user.name" end here. git_rules also passes the words after "config"
  // through this function, values included, which is harmless for a value that looks like no such
  // key.
  return false;
}

// Variables that change which program a name runs, or make a program run more code.
bool dangerous_variable(std::string_view upper) {
  // Names are compared in upper case, and the callers raise them first, so "path=x" counts as
  // PATH. Variables are case-sensitive in bash but not on Windows.
  constexpr auto kExact = std::to_array<std::string_view>({"PATH",
                                                           "BASH_ENV",
                                                           "ENV",
                                                           "PROMPT_COMMAND",
                                                           "PS0",
                                                           "PS1",
                                                           "PS2",
                                                           "PS4",
                                                           "IFS",
                                                           "HOME",
                                                           "ZDOTDIR",
                                                           "HISTFILE",
                                                           "VISUAL",
                                                           "BROWSER",
                                                           "LESSOPEN",
                                                           "LESSCLOSE",
                                                           "SSH_ASKPASS",
                                                           "PERL5OPT",
                                                           "PERL5LIB",
                                                           "PERLLIB",
                                                           "NODE_OPTIONS",
                                                           "NODE_PATH",
                                                           "RUBYOPT",
                                                           "RUBYLIB",
                                                           "JAVA_TOOL_OPTIONS",
                                                           "_JAVA_OPTIONS",
                                                           "JDK_JAVA_OPTIONS",
                                                           "SHELL",
                                                           "SHELLOPTS",
                                                           "BASHOPTS",
                                                           "CDPATH",
                                                           "FPATH",
                                                           "EXECIGNORE",
                                                           "GLOBIGNORE",
                                                           "TMOUT",
                                                           "MAIL",
                                                           "MAILPATH"});
  if (in(kExact, upper)) return true;
  // Families of variables rather than single names: LD_PRELOAD and DYLD_INSERT_LIBRARIES load code
  // into programs, GIT_SSH_COMMAND and PYTHONPATH change what git and Python run.
  for (std::string_view prefix :
       {"LD_"sv, "DYLD_"sv, "GIT_"sv, "PYTHON"sv, "NPM_CONFIG_"sv, "BASH_FUNC_"sv})
    if (upper.starts_with(prefix)) return true;
  // Catches the variable itself and its relatives with one entry: "PAGER" matches PAGER and
  // MANPAGER, "EDITOR" matches EDITOR and FCEDIT_EDITOR alike. They name a program that another
  // one starts.
  for (std::string_view suffix : {"PAGER"sv, "EDITOR"sv, "ASKPASS"sv, "_COMMAND"sv})
    if (upper.ends_with(suffix)) return true;
  return false;
}

// ---- Words ---------------------------------------------------------------------------------

std::string lower(std::string_view s) {
  // One byte with the high bit set sends the text to the full Unicode lower-casing; the plain
  // ASCII case, by far the usual one for commands, stays cheap.
  bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
  return ascii ? text::ascii_lower(s) : text::to_lower(s);
}

// ASCII letters only, and other bytes pass unchanged. That suffices because the names in
// dangerous_variable are ASCII, and a UTF-8 sequence holds no byte between 'a' and 'z'.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Whether full lower-casing may change `s`. Most words are in ASCII lower case already, and so
// are the Latin-1 letters Spanish writes ("ñ", "ó"): U+0080 to U+00FF map to themselves but for
// the capitals U+00C0 to U+00DE, so only other texts are lowered.
bool lowering_may_change(std::string_view s) {
  // The index moves by whole sequences: one byte for ASCII, the decoded length otherwise. The
  // function may answer true without need, which costs a copy, but a false must be right, as the
  // word is then used as it stands.
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b >= 'A' && b <= 'Z') return true;
      ++i;
      continue;
    }
    const auto d = utf8::decode(s, i);
    // Bytes that are no valid UTF-8 and characters above U+00FF are left to the real lower-casing.
    // U+00D7 is the multiplication sign, which stands among the capitals but has no lower case. So
    // "ó" (U+00F3) goes on and "Ñ" (U+00D1) returns true.
    if (d.kind != utf8::Sequence::Kind::Valid || d.scalar > 0xFF ||
        (d.scalar >= 0xC0 && d.scalar <= 0xDE && d.scalar != 0xD7))
      return true;
    i += d.length;
  }
  return false;
}

// The words of one command, lower-cased once; short options are read from the words as
// written, where case tells them apart ("curl -f" fails quietly, "curl -F" sends a form).
// The words are views of the texts they come from, which outlive the rules; only a word that
// lower-casing changes is copied, since most are lower case already.
struct Arg {
  // The word after quote removal in its own case, needed where case carries meaning: curl's "-f"
  // and "-F", or the options of a runner.
  std::string_view raw;
  // The same word in lower case, for names and long options. It views the same bytes as `raw` when
  // lower-casing changes nothing, otherwise a string kept in Argv::lowered.
  std::string_view low;
  // False when the shell rewrites the word at run time, so its text here is not what the program
  // receives.
  bool certain = true;
};

// Owns the lowered copies but not the words: the texts given to add() must outlive it. Copying one
// whole would leave its views pointing into the lowered strings of the original, which is why
// tail() builds a new one from the views.
struct Argv {
  std::vector<Arg> args;
  std::forward_list<std::string> lowered;  // stable: the views above point into it
  bool open = false;                       // more arguments are added when it runs (xargs)

  // Adds one word with both its forms. `text` is kept as a view, so passing a temporary string
  // would leave it dangling.
  void add(std::string_view text, bool sure) {
    std::string_view low = text;
    if (lowering_may_change(text)) {
      std::string l = lower(text);
      // The list gives each string a node that does not move when others are added; in a vector,
      // growth would move short strings and break the views handed out before.
      if (l != text) low = lowered.emplace_front(std::move(l));
    }
    args.push_back({text, low, sure});
  }
  // The words from `from` on; they stay views of this one's, which must outlive them.
  Argv tail(std::size_t from) const {
    // `open` starts as false and the lowered strings stay behind with the owner. A start past the
    // end gives an empty Argv, as happens for "python -m" with nothing after it.
    Argv out;
    if (from < args.size()) out.args.assign(args.begin() + static_cast<long>(from), args.end());
    return out;
  }
};

// The program_name of a word already lower-cased, as a view of it when lower-casing it again
// changes nothing. `keep` holds the name otherwise.
std::string_view lowered_program(std::string_view low, std::string& keep) {
  // The slow path, which builds a new string in the caller's `keep`. The result is a view of
  // either `low` or `keep`, so both have to live as long as it is used.
  if (lowering_may_change(low)) return keep = program_name(low);
  // Walks back from the end to the last separator of either kind and drops all up to it:
  // "/usr/bin/rm" becomes "rm", and "c:\tools\rm.exe" becomes "rm" after the suffix is cut too.
  for (std::size_t k = low.size(); k > 0; --k)
    if (low[k - 1] == '/' || low[k - 1] == '\\') {
      low.remove_prefix(k);
      break;
    }
  if (low.ends_with(".exe")) low.remove_suffix(4);
  return low;
}

// A stretch of an Argv: the program at `at`, its arguments after it.
struct Call {
  // Not owned. Calls are passed down the stack and must not outlive the Argv they point to.
  const Argv* argv;
  // Index of the program within the words. Wrapped programs share the Argv of the wrapper and
  // differ by this index alone.
  std::size_t at;
  bool piped;       // its input comes from the command before it
  bool text_input;  // its input is text of the line or a file: a here-string, "<"
  // How many lines stand around this one, raised by line_delicate for each text read as a line of
  // its own. Wrappers pass it on unchanged.
  int depth;
  std::size_t size() const { return argv->args.size(); }
  // A position past the end reads as an empty word, so a rule may look at the value after an
  // option, word(k + 1), without testing the bounds.
  std::string_view word(std::size_t k) const { return k < size() ? argv->args[k].low : ""sv; }
  std::string_view raw(std::size_t k) const { return k < size() ? argv->args[k].raw : ""sv; }
  // Unlike word() and raw(), this one has no test of the bounds: k must be less than size().
  bool certain(std::size_t k) const { return argv->args[k].certain; }
  std::size_t first() const { return at + 1; }
  // With `open` set more arguments come at run time, so "xargs sh" counts as having some even
  // though the line shows none.
  bool has_args() const { return first() < size() || argv->open; }
  // Starts at the program, not at the first word of the line. In "env -i apt list" the call for
  // apt sees "apt" and "list" only, so the "-i" of env is not taken for one of the package
  // manager's changing verbs.
  template <std::size_t N>
  bool any(const Table<N>& table) const {
    for (std::size_t k = at; k < size(); ++k)
      if (in(table, argv->args[k].low)) return true;
    return false;
  }
  // Compares whole lower-cased words, values and operands as well as options: a branch called
  // "prune" counts for "git remote" as the verb would.
  bool any(std::string_view one) const {
    for (std::size_t k = at; k < size(); ++k)
      if (argv->args[k].low == one) return true;
    return false;
  }
  // An argument the shell rewrites, or more that come later: rules that read the arguments
  // cannot read these with certainty.
  bool uncertain_args() const {
    // An uncertain word may turn into an option, or into several words, when the shell expands it.
    // A rule that admits a command because some option is missing has to ask this first.
    if (argv->open) return true;
    for (std::size_t k = first(); k < size(); ++k)
      if (!argv->args[k].certain) return true;
    return false;
  }
  // Moves the start to the wrapped program and keeps the same words, so nothing is copied and the
  // positions of both calls agree.
  Call inner(std::size_t program) const { return {argv, program, false, text_input, depth}; }
};

// Declared ahead, since wrappers, find and "python -m" come before it and judge the program they
// start through the same entry.
bool rules(const Call& c);

bool is_null_target(std::string_view lowered) {
  return in(kNullTargets, lowered);
}

// A single-dash cluster of ASCII letters ("-sfn") holding `letter`.
bool cluster_has(std::string_view w, char letter) {
  // "-sfn" holds 'f'; "-n1" does not count as a cluster because of its digit, nor does "--force"
  // because of its second dash. Callers that pass the lower-cased word match both cases of the
  // letter.
  if (w.size() < 2 || w[0] != '-' || w[1] == '-') return false;
  return std::all_of(w.begin() + 1, w.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }) &&
         w.find(letter, 1) != std::string_view::npos;
}

// Accepts a version behind the name, made of digits and dots: "python3.12" leaves "3.12" and is
// accepted, "python-config" leaves "-config" and is not. A bare "python" leaves nothing, which
// also passes.
bool is_python(std::string_view name) {
  for (std::string_view stem : {"python"sv, "pypy"sv}) {
    if (!name.starts_with(stem)) continue;
    auto rest = name.substr(stem.size());
    if (std::all_of(rest.begin(), rest.end(),
                    [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
      return true;
  }
  return name == "py";
}

// Where an interpreter or a shell reads code from standard input, a here-string, a pipe or a
// descriptor instead of a file.
bool code_from_input(std::string_view w) {
  return w == "-" || w == "/dev/stdin" || w.starts_with("/dev/fd/") ||
         w.starts_with("/proc/self/fd/") || w.starts_with("/dev/tty");
}

// ---- Wrappers and runners ------------------------------------------------------------------

// One runner's option grammar: which options take a value, which take none, how many operands
// stand before the command, and where the command is (`program` false: a runner whose command
// is a text the shell reads, judged as a line of its own).
struct Runner {
  // In lower case; families() registers each of these names, and find_runner compares with the
  // lowered program.
  std::string_view name;
  // Case counts here, since clusters are read from the words as written: for xargs "I" and "i" are
  // two options.
  std::string_view short_valued;  // letters whose value is attached or the next word
  std::string_view short_flags;
  std::initializer_list<std::string_view> long_valued;
  std::initializer_list<std::string_view> long_flags;
  int operands = 0;  // words before the command (a duration, a lock file, a priority)
};

// Built once and shared. Being static keeps the span valid for callers, and the arrays behind the
// initializer lists live as long as the table. An option left out of a row makes the line
// delicate, so a row errs on the cautious side when it is short; an option listed on the wrong
// side shifts where the command is believed to start.
std::span<const Runner> runners() {
  static const Runner kRunners[] = {
      {"env",
       "uCSP",
       "i0v",
       {"--unset", "--chdir", "--split-string"},
       {"--ignore-environment", "--null", "--debug"}},
      {"nice", "n", "", {"--adjustment"}, {}},
      {"nohup", "", "", {}, {}},
      {"time", "", "p", {}, {}},
      {"timeout",
       "sk",
       "v",
       {"--signal", "--kill-after"},
       {"--preserve-status", "--foreground", "--verbose"},
       1},
      {"stdbuf", "ioe", "", {"--input", "--output", "--error"}, {}},
      {"setsid", "", "cfw", {}, {"--ctty", "--fork", "--wait"}},
      {"ionice", "cn", "t", {"--class", "--classdata"}, {"--ignore"}},
      {"chrt",
       "",
       "bdfiorRamv",
       {},
       {"--batch", "--deadline", "--fifo", "--idle", "--other", "--rr", "--reset-on-fork",
        "--all-tasks", "--max", "--verbose"},
       1},
      {"taskset", "", "c", {}, {"--cpu-list"}, 1},
      {"command", "", "p", {}, {}},
      {"builtin", "", "", {}, {}},
      {"exec", "a", "cl", {}, {}},
      {"coproc", "", "", {}, {}},
      {"noglob", "", "", {}, {}},
      {"nocorrect", "", "", {}, {}},
      {"-", "", "", {}, {}},
      {"busybox", "", "", {}, {}},
      {"unbuffer", "", "p", {}, {}},
      {"eatmydata", "", "", {}, {}},
      {"nocache", "", "", {}, {}},
      {"chronic", "", "ev", {}, {}},
      {"catchsegv", "", "", {}, {}},
      {"torsocks", "", "", {}, {}},
      {"proxychains", "", "q", {}, {}},
      {"proxychains4", "", "q", {}, {}},
      {"xvfb-run",
       "nsfep",
       "a",
       {"--server-num", "--server-args", "--auth-file", "--error-file", "--xauth-protocol"},
       {"--auto-servernum"}},
      {"dbus-run-session", "", "", {"--config-file", "--dbus-daemon"}, {}},
      {"strace",
       "esaIbXPSuE",
       "fcCtTvVqxyzZkwnrDF",
       {"--trace", "--signal", "--status", "--string-limit", "--columns", "--decode-fds",
        "--summary-sort-by", "--env"},
       {"--follow-forks", "--summary-only", "--summary", "--verbose", "--quiet", "--no-abbrev",
        "--timestamps", "--syscall-times", "--relative-timestamps"}},
      {"ltrace", "esanlLAuD", "fciSCtTrwb", {}, {}},
      {"flock",
       "wEc",
       "sxeunoFv",
       {"--timeout", "--wait", "--conflict-exit-code", "--command"},
       {"--shared", "--exclusive", "--unlock", "--nonblock", "--nb", "--close", "--no-fork",
        "--verbose"},
       1},
      {"script",
       "cEoIOBTm",
       "aefqr",
       {"--command", "--echo", "--output-limit", "--log-in", "--log-out", "--log-io",
        "--log-timing", "--logging-format"},
       {"--append", "--return", "--flush", "--force", "--quiet"}},
      {"watch",
       "nq",
       "bcdeEgptwx",
       {"--interval", "--queue"},
       {"--beep", "--color", "--no-color", "--differences", "--errexit", "--chgexit", "--exec",
        "--precise", "--no-title", "--no-wrap", "--no-linewrap"}},
      {"xargs",
       "InPLdEsaeli",
       "0rtpxo",
       {"--max-args", "--max-procs", "--max-lines", "--delimiter", "--eof", "--max-chars",
        "--arg-file", "--replace", "--process-slot-var"},
       {"--null", "--no-run-if-empty", "--verbose", "--interactive", "--exit", "--open-tty"}},
  };
  return kRunners;
}

// Points into the static table, or is null for a name it does not hold. program_rules follows the
// pointer without a test, which holds because Family::Runner is given to names from this same
// table only.
const Runner* find_runner(std::string_view name) {
  for (const Runner& r : runners())
    if (r.name == name) return &r;
  return nullptr;
}

// Feeds families(), so a new row in the table is registered there without a second list to keep in
// step.
std::vector<std::string_view> runner_names() {
  std::vector<std::string_view> out;
  for (const Runner& r : runners()) out.push_back(r.name);
  return out;
}

// The options of a runner up to its command, each with its value: the index of the command's
// program, or nothing when an option is one the runner does not know (the line is then
// uncertain). `seen` collects the options met, with their values, for the runner's own checks.
struct Option {
  // A short option is stored as its bare letter, a long one with its dashes. Checks therefore ask
  // for "c" together with "--command".
  std::string_view name;   // "-c" or "--command"
  std::string_view value;  // empty when none
};

// Returns where the operands start, before the runner's own ones such as a duration are skipped.
// For "timeout -k 5 10 make" the letter k takes "5", and the result is the index of "10". The
// index may lie past the end, by one when an option lacks its value, so callers compare with >=
// and not ==.
std::optional<std::size_t> pass_options(const Call& c, const Runner& r, std::vector<Option>& seen) {
  std::size_t k = c.first();
  const std::size_t n = c.size();
  while (k < n) {
    std::string_view w = c.word(k);
    // An expansion here could become an option, a value or the command itself, and the places of
    // the words after it would be a guess. The first operand is tested as well, since the loop
    // looks at it before it stops.
    if (!c.certain(k)) return std::nullopt;
    // Ends the options by convention; the word after it is an operand even if it starts with a
    // dash.
    if (w == "--") {
      ++k;
      break;
    }
    // A word without a dash, or a lone "-", is the first operand and stays in place for the
    // caller.
    if (w.size() < 2 || w[0] != '-') break;
    if (w[1] == '-') {
      auto eq = w.find('=');
      std::string_view name = w.substr(0, eq);
      auto listed = [&](std::initializer_list<std::string_view> l) {
        return std::find(l.begin(), l.end(), name) != l.end();
      };
      // The two spellings differ in length: "--signal=KILL" is one word, "--signal KILL" is two.
      // Taking one for the other would read "KILL" as the command, or step over the real one.
      if (listed(r.long_valued)) {
        if (eq != std::string_view::npos) {
          seen.push_back({name, w.substr(eq + 1)});
          ++k;
        } else {
          seen.push_back({name, c.word(k + 1)});
          k += 2;
        }
      } else if (listed(r.long_flags) ||
                 ((name == "--differences" || name == "--ignore-signal" ||
                   name == "--default-signal" || name == "--block-signal") &&
                  eq != std::string_view::npos)) {
        seen.push_back({name, {}});
        ++k;
      } else {
        // Nobody can tell whether an unknown option takes the next word, so the search ends here
        // and runner_rules answers delicate.
        return std::nullopt;
      }
      continue;
    }
    // "nice -10": a number is the adjustment itself.
    if (r.name == "nice" &&
        std::all_of(w.begin() + 1, w.end(), [](char d) { return d >= '0' && d <= '9'; })) {
      ++k;
      continue;
    }
    // A cluster of short options; the first that takes a value takes the rest or the next word.
    std::string_view raw = c.raw(k);
    // Follows the cluster as written, letter by letter. In "xargs -0n1 rm" the 0 is a flag and n
    // takes the rest, "1", so the cluster uses one word and the next is "rm". With "-0n 1 rm"
    // nothing is left after n, so it takes the next word and the loop moves on by two.
    std::size_t j = 1;
    bool took_next = false;
    while (j < raw.size()) {
      const char letter = raw[j];
      if (r.short_valued.find(letter) != std::string_view::npos) {
        std::string_view rest = raw.substr(j + 1);
        if (rest.empty()) {
          seen.push_back({raw.substr(j, 1), c.raw(k + 1)});
          took_next = true;
        } else {
          seen.push_back({raw.substr(j, 1), rest});
        }
        // What follows a letter with a value belongs to that value; reading on would treat it as
        // further options.
        break;
      }
      if (r.short_flags.find(letter) == std::string_view::npos) return std::nullopt;
      seen.push_back({raw.substr(j, 1), {}});
      ++j;
    }
    k += took_next ? 2 : 1;
  }
  return k;
}

// True for an option without a value too, which is why presence is asked here and not by testing
// option_value for an empty text.
bool has_option(const std::vector<Option>& seen, std::string_view short_name,
                std::string_view long_name) {
  return std::any_of(seen.begin(), seen.end(),
                     [&](const Option& o) { return o.name == short_name || o.name == long_name; });
}

// The first occurrence wins. Empty means either absent or without a value.
std::string_view option_value(const std::vector<Option>& seen, std::string_view short_name,
                              std::string_view long_name) {
  for (const Option& o : seen)
    if (o.name == short_name || o.name == long_name) return o.value;
  return {};
}

// The words from `from` on, joined as the shell joins a command that a runner hands to sh -c.
std::string joined(const Call& c, std::size_t from) {
  // Quotes are gone by now, as they are for the shell that receives the joined text: "watch 'ls |
  // wc'" gives "ls | wc", which is then read as a pipeline and not as one word.
  std::string out;
  for (std::size_t k = from; k < c.size(); ++k) {
    if (!out.empty()) out += ' ';
    out += c.word(k);
  }
  return out;
}

// A line met inside another, judged by these rules under both readings.
bool line_delicate(std::string_view line, int depth) {
  // A line that carries a line, as "watch" or "flock -c" do, raises the depth by one each time.
  // Lines at depth 0 to 6 are read and a deeper one is answered as delicate without reading, which
  // bounds the recursion.
  if (depth > 6) return true;
  line = text::trim(line);
  if (line.empty()) return false;
  // The cheap reading comes first. When it succeeds and means the same to PowerShell one judgement
  // is enough; a loop or an expansion in double quotes needs PowerShell's own as well.
  if (auto plain = read_plain(line)) {
    if (reading_delicate(plain->reading, depth + 1)) return true;
    return !plain->same_to_powershell && powershell_delicate(line);
  }
  // A line that is not plain may mean different things to the two shells, so either of them
  // finding it delicate decides. The grammar, the dearer step, runs last.
  if (powershell_delicate(line)) return true;
  Reading bash = read_with_grammar(line);
  // A history expansion replaces text before the command runs, so even a reading without errors is
  // marked uncertain, which reading_delicate answers with true.
  if (bash.certain && expands_history(line)) bash.certain = false;
  return reading_delicate(bash, depth + 1);
}

// Finds the command behind the runner's options and judges that instead of the runner. Checks of
// the runner's own options come first, then the runners that hand a text to a shell, then the
// common case of a program with its arguments.
bool runner_rules(const Call& c, const Runner& r) {
  // Tested before the options are passed, because neither letter is in the row for "command":
  // pass_options would give nothing and the lookup would count as delicate.
  if (r.name == "command" && (c.raw(c.first()) == "-v" || c.raw(c.first()) == "-V"))
    return false;  // a lookup: nothing runs
  std::vector<Option> seen;
  auto next = pass_options(c, r, seen);
  if (!next) return true;
  std::size_t k = *next;
  const std::string_view name = r.name;

  if (name == "env") {
    // "-S" splits a text into a command line of its own.
    if (has_option(seen, "S", "--split-string")) return true;
    // Assignments in front of the command, as in "env LANG=C make": "LANG" is harmless and
    // skipped, and "make" is judged. A word starting with "=" has no name and ends the loop. The
    // same names are refused here as for assignments in front of a command.
    while (k < c.size() && c.word(k).find('=') != std::string_view::npos &&
           c.word(k).front() != '=') {
      auto eq = c.word(k).find('=');
      if (!c.certain(k) || dangerous_variable(upper(c.word(k).substr(0, eq)))) return true;
      ++k;
    }
  }
  if (name == "ionice" && (has_option(seen, "p", "--pid") || has_option(seen, "P", "--pgid")))
    return true;
  if ((name == "chrt" || name == "taskset") && has_option(seen, "p", "--pid")) return true;
  if ((name == "strace" || name == "ltrace") && has_option(seen, "o", "--output")) return true;

  // Runners whose command is a text the shell reads.
  if (name == "watch") {
    if (k >= c.size()) return false;
    // With "-x" the words are run directly, so they are judged as a program and its arguments;
    // otherwise a shell reads them joined, where an operator inside one word comes to life.
    if (has_option(seen, "x", "--exec")) return rules(c.inner(k));
    return line_delicate(joined(c, k), c.depth);
  }
  if (name == "script") {
    // For "script -c 'ls' /dev/null" the command is "ls" and k stands at "/dev/null"; as the
    // record goes nowhere, only the command is left to judge.
    auto command = option_value(seen, "c", "--command");
    if (!has_option(seen, "c", "--command")) return true;  // an interactive shell
    // Its record of the session is written to the file it is given, "typescript" without one.
    if (k >= c.size() || !is_null_target(c.word(k))) return true;
    return line_delicate(command, c.depth);
  }
  if (name == "flock") {
    // Steps over the lock's file, so k is where a command or a late "-c" would stand and k - 1 is
    // the file itself. The option in front of the file, "flock -c CMD FILE", was collected in
    // `seen` already.
    k += static_cast<std::size_t>(r.operands);
    // "flock FILE -c COMMAND": the option may follow the lock's file.
    if (c.word(k) == "-c" || c.word(k) == "--command") return line_delicate(c.raw(k + 1), c.depth);
    if (has_option(seen, "c", "--command"))
      return line_delicate(option_value(seen, "c", "--command"), c.depth);
    if (k - 1 < c.size() && std::all_of(c.word(k - 1).begin(), c.word(k - 1).end(),
                                        [](char d) { return d >= '0' && d <= '9'; }))
      return false;  // a descriptor: nothing runs
    // The remaining form, "flock FILE program args". With nothing behind the file there is no
    // command, and the answer is false.
    return k < c.size() && rules(c.inner(k));
  }
  if (name == "xargs") {
    // Without a command xargs runs echo; the command it runs gets its arguments at run time.
    if (k >= c.size()) return false;
    // The rest gets an Argv of its own because `open` belongs to the whole list. With it set,
    // uncertain_args() is true, so "xargs git log" is delicate while "xargs grep foo" passes: grep
    // belongs to no family that reads arguments.
    Argv rest = c.argv->tail(k);
    rest.open = true;
    return rules({&rest, 0, false, false, c.depth});
  }

  // Words the runner takes before the command. In "timeout 10 make" k stands at "10", and one
  // operand further is "make".
  k += static_cast<std::size_t>(r.operands);
  if (k >= c.size()) {
    // "env", "time" and "nice" alone print or measure nothing harmful; a shell keyword alone
    // is no command.
    return false;
  }
  return rules(c.inner(k));
}

// ---- Families ------------------------------------------------------------------------------

std::string_view git_subcommand(const Call& c, std::size_t& at, bool& uncertain) {
  // Finds the first word that is neither an option nor an option's value. For "git -C dir log" the
  // lower-cased "-c" takes "dir" with it, and `at` becomes the index of "log". Without a
  // subcommand, as in "git --version", `at` is the size and the result is empty.
  for (std::size_t k = c.first(); k < c.size(); ++k) {
    std::string_view w = c.word(k);
    // Recorded rather than returned, so that the caller can still learn what was found; git_rules
    // treats it as a reason to answer true.
    if (!c.certain(k)) uncertain = true;
    if (in(kGitValueOptions, w) || w == "-c") {
      ++k;
      continue;
    }
    if (w.starts_with('-')) continue;
    at = k;
    return w;
  }
  at = c.size();
  return {};
}

// First looks at the options wherever they stand, then at the subcommand, then at the words that
// make an ordinary subcommand delicate. A subcommand passes when it is known, not in kGitAlways,
// and none of its own words is met.
bool git_rules(const Call& c) {
  // Config given on the command line that names a program, and options that run one.
  for (std::size_t k = c.first(); k < c.size(); ++k) {
    std::string_view w = c.word(k);
    // Every form below starts with "-" or "ext::".
    if (!w.starts_with('-') && !w.starts_with('e')) continue;
    std::string_view key;
    if ((w == "-c" || w == "--config-env") && k + 1 < c.size())
      key = c.word(k + 1);
    else if (w.starts_with("--config-env="))
      key = w.substr(13);
    // For "git -c core.pager=less log" the key is "core.pager=less", cut to "core.pager", which
    // runs a program. With "user.name=x" the cut key is harmless and the scan goes on.
    if (!key.empty() && git_key_runs_program(key.substr(0, key.find('=')))) return true;
    // Tested on each word whatever the subcommand, since several subcommands share these options.
    // Prefixes cover the joined spelling, such as "--output=f". The words are lower-cased, so "-O"
    // counts as "-o" and "-X" as "-x".
    if (w.starts_with("--exec-path") || w.starts_with("--upload-pack") ||
        w.starts_with("--receive-pack") || w.starts_with("--exec=") || w == "-u" ||
        w.starts_with("--open-files-in-pager") || w == "-o" || w.starts_with("--output") ||
        w.starts_with("ext::") || w.starts_with("--ext-diff") || w.starts_with("--textconv") ||
        w == "-x" || w.starts_with("--exec") || w.starts_with("--extcmd"))
      return true;
  }
  std::size_t at = 0;
  bool uncertain = false;
  std::string_view sub = git_subcommand(c, at, uncertain);
  // The tests below admit a line because a word such as "--force" is missing, which says nothing
  // if an expansion could still supply it.
  if (uncertain || c.uncertain_args()) return true;
  if (sub.empty()) return false;
  // Every git line names a subcommand, and the table of known ones is long.
  static const std::unordered_set<std::string_view> known(kGitKnown.begin(), kGitKnown.end());
  if (in(kGitAlways, sub)) return true;
  if (!known.contains(sub)) return true;  // an alias or another program
  // Reading such a key counts like setting it: "git config core.editor" is delicate, "git config
  // user.name Ana" is not.
  if (sub == "config") {
    for (std::size_t k = at + 1; k < c.size(); ++k)
      if (git_key_runs_program(c.word(k))) return true;
    return false;
  }
  if (sub == "tag")
    return c.any("-d"sv) || c.any("--delete"sv) || c.any("-f"sv) || c.any("--force"sv);
  // These modes also touch the files of the work tree; a plain or soft reset moves only the branch
  // and the index.
  if (sub == "reset") return c.any("--hard"sv) || c.any("--merge"sv) || c.any("--keep"sv);
  if (sub == "stash") return c.any("drop"sv) || c.any("clear"sv);
  // The capital forms "-D" and "-M" arrive here as "-d" and "-m", so one entry covers both.
  if (sub == "branch") return c.any(Table<6>{"-d", "--delete", "-m", "--force", "-f", "--move"});
  if (sub == "remote") return c.any(Table<4>{"remove", "rm", "set-url", "prune"});
  // The reverse of the other tests: by default restore overwrites files of the work tree, and
  // "--staged" is what turns it to the index.
  if (sub == "restore") return !c.any("--staged"sv);
  // "--" and "." announce paths, and checking out paths drops the changes in them. "git checkout
  // main" has neither and passes.
  if (sub == "checkout") return c.any(Table<4>{"--", ".", "-f", "--force"});
  if (sub == "switch")
    return c.any(Table<5>{"--discard-changes", "-f", "--force", "-c", "--force-create"});
  if (sub == "worktree") return c.any(Table<3>{"remove", "prune", "--force"});
  if (sub == "notes") return c.any(Table<2>{"remove", "prune"});
  if (sub == "submodule") return c.any(Table<3>{"deinit", "foreach", "--force"});
  if (sub == "symbolic-ref") return c.any("-d"sv) || c.any("--delete"sv);
  if (sub == "bisect") return c.any("run"sv);
  if (sub == "rebase" || sub == "am") return c.any("--exec"sv) || c.any("-x"sv);
  // For the known subcommands without a test of their own, forcing is what makes them delicate:
  // "git fetch" passes, "git fetch --force" does not.
  return c.any("--force"sv) || c.any("-f"sv);
}

// Whether a shell is given code rather than a script file to run: inline code, its input (a
// pipe, a here-string, "-s", "-"), or nothing at all, which is an interactive shell.
bool shell_rules(const Call& c, std::string_view name) {
  // Nothing to run means that the shell waits for commands, so "bash" alone is delicate while
  // "bash run.sh" goes on to the tests below.
  if (!c.has_args()) return true;
  if (c.piped || c.text_input || c.uncertain_args()) return true;
  if (c.any(kInlineOptions)) return true;
  const bool powershell = name == "pwsh" || name == "powershell";
  bool operand = false;
  for (std::size_t k = c.first(); k < c.size(); ++k) {
    std::string_view w = c.word(k);
    // Answers at once, as the shell prints and ends. The inline options were ruled out before the
    // loop, so one of them beside this word has already counted.
    if (w == "--version" || w == "--help") return false;
    if (code_from_input(w) || w == "-s") return true;
    if (powershell) {
      // PowerShell accepts parameter names cut short, so "-enco" and "-comm" are matched as
      // beginnings of the full names. The minimum lengths keep a lone dash and very short forms
      // out; "-e" and "-c" are in kInlineOptions.
      if (w == "-ec" || (w.size() >= 4 && "-encodedcommand"sv.starts_with(w)) ||
          (w.size() >= 2 && "-command"sv.starts_with(w) && w != "-co" && w != "-con"))
        return true;
      // What follows the file belongs to the script, so the scan ends here. A missing file, or one
      // that stands for the input, leaves code the line does not show.
      if (w == "-file" || w == "-f") return k + 1 >= c.size() || code_from_input(c.word(k + 1));
      constexpr auto kValued = std::to_array<std::string_view>(
          {"-executionpolicy", "-ep", "-ex", "-windowstyle", "-w", "-configurationname",
           "-workingdirectory", "-wd", "-inputformat", "-outputformat", "-of", "-settingsfile",
           "-custompipename", "-version"});
      // Steps over the value, or "Bypass" in "-ExecutionPolicy Bypass -File x.ps1" would be taken
      // for the program's first operand.
      if (in(kValued, w)) {
        ++k;
        continue;
      }
      if (w.starts_with('-')) continue;
      // A first word without an option is a script for pwsh, but a command text for Windows
      // PowerShell, where only a script by its extension passes: "powershell build.ps1" is
      // admitted, "powershell get-date" is not.
      return name == "powershell" && !w.ends_with(".ps1");
    }
    if (name == "cmd") {
      // Switches of cmd. "/c" and "/k" do not reach this point, as kInlineOptions has them.
      if (w.starts_with('/')) continue;
      operand = true;
      break;
    }
    // The letters may stand together with others: "-lc" holds 'c', inline code; 's' reads the
    // input and 'i' opens an interactive shell.
    if (cluster_has(w, 'c') || cluster_has(w, 's') || cluster_has(w, 'i')) return true;
    // Options with a value in the next word. In "bash -o pipefail run.sh" the value is skipped and
    // "run.sh" is the operand, so the call passes.
    if (w == "-o" || w == "+o" || w == "--rcfile" || w == "--init-file") {
      ++k;
      continue;
    }
    if (w.starts_with('-') || w.starts_with('+')) continue;
    operand = true;
    break;
  }
  // Options without a script, as in "bash --norc", still start an interactive shell.
  return !operand;
}

// Interpreters given code on their command line, or reading it from their input.
std::optional<bool> interpreter_rules(const Call& c, std::string_view name) {
  // The result has three states: nothing for a program that is no interpreter here, so the caller
  // can go on, otherwise whether the call is delicate. Words are read only up to the script's
  // name, since those behind it are the script's own.
  const bool python = is_python(name);
  const bool node = name == "node" || name == "nodejs" || name == "deno" || name == "bun";
  const bool perl = name == "perl" || name == "ruby" || name == "irb";
  const bool php = name == "php";
  const bool eval_e = name == "lua" || name == "luajit" || name == "rscript" || name == "r" ||
                      name == "julia" || name == "tclsh" || name == "wish" || name == "osascript" ||
                      name == "jshell" || name == "groovy" || name == "scala" || name == "kotlin" ||
                      name == "elixir" || name == "erl";
  if (!python && !node && !perl && !php && !eval_e) return std::nullopt;
  if (c.uncertain_args()) return true;
  bool operand = false;
  for (std::size_t k = c.first(); k < c.size(); ++k) {
    std::string_view w = c.word(k);
    if (code_from_input(w)) return true;
    if (!w.starts_with('-')) {
      // Subcommands that run code or a package. They count in the first place only: further on the
      // same word would be an argument.
      if (k == c.first() && node && (w == "eval" || w == "repl" || w == "x")) return true;
      operand = true;
      break;
    }
    if (python) {
      // Letters that take no value, until one that does: "-c" is code, "-m" a module.
      for (std::size_t j = 1; j < w.size() && w[1] != '-'; ++j) {
        const char l = w[j];
        if (l == 'c') return true;
        if (l == 'm') {
          // The module's name may be attached, "-mpip", or be the next word, "-m pip". In the
          // first case the arguments start at k + 1, in the second at k + 2.
          std::string_view module = j + 1 < w.size() ? w.substr(j + 1) : c.word(k + 1);
          // `python -m tool` runs tool as a program.
          Argv as_program = c.argv->tail(j + 1 < w.size() ? k + 1 : k + 2);
          // The module takes the program's place at index 0. "python -m pip uninstall x" is judged
          // as "pip uninstall x", which language_manager_rules finds delicate. The Argv is local,
          // and the call ends before it goes.
          as_program.args.insert(as_program.args.begin(), {module, module, true});
          return rules({&as_program, 0, c.piped, c.text_input, c.depth});
        }
        // The rest of the word is the value and must not be read as letters: the 'c' in "-Wonce"
        // would otherwise pass for "-c".
        if (l == 'w' || l == 'x') break;  // -W and -X take a value
      }
      // When the value stands apart it is the next word, skipped here so that it does not count as
      // the script.
      if (w == "-w" || w == "-x" || w == "--check-hash-based-pycs") ++k;
      continue;
    }
    if (node) {
      if (w == "-e" || w == "-p" || w == "-pe" || w == "-ep" || w.starts_with("--eval") ||
          w.starts_with("--print") || cluster_has(w, 'e') || cluster_has(w, 'p'))
        return true;
      // Options whose value is the next word. Without the skip, "./setup.js" in "node -r
      // ./setup.js" would be taken for the script.
      if (w == "-r" || w == "--require" || w == "--import" || w == "--loader" ||
          w == "--experimental-loader" || w == "-c" || w == "--conditions" || w == "--input-type" ||
          w == "--env-file")
        ++k;
      continue;
    }
    if (perl) {
      // The cluster test finds the letter among others, as in "-ne" or "-pi". The prefix test
      // finds attached text that is no pure cluster, such as "-i.bak". 'e' is code, and 'i'
      // rewrites the files in place.
      if (cluster_has(w, 'e') || w.starts_with("-e") || w.starts_with("-i") || cluster_has(w, 'i'))
        return true;
      continue;
    }
    if (php) {
      if (w == "-r" || w == "-a" || w == "-b" || w == "-e" || w == "-f" || w.starts_with("-r") ||
          w == "-R" || w == "-F")
        return w != "-f";
      if (w == "-d" || w == "-c" || w == "-z" || w == "-t" || w == "-S") ++k;
      continue;
    }
    if (eval_e) {
      if (w == "-e" || w == "-E" || w.starts_with("--eval") || w == "-l" || w == "--load" ||
          w == "-i")
        return true;
      continue;
    }
  }
  // Fed through a pipe or a here-string with no script named: it runs its input.
  return (c.piped || c.text_input) && !operand;
}

// awk runs commands from its program text through system(), pipes and getline, and writes
// files with ">"; gawk loads extensions and edits in place.
bool awk_rules(const Call& c) {
  if (c.uncertain_args()) return true;
  // awk's first operand is its program and the later ones are files or assignments, so only the
  // first is searched for dangerous parts.
  bool program_given = false;
  for (std::size_t k = c.first(); k < c.size(); ++k) {
    std::string_view w = c.word(k);
    if (w == "-f" || w == "--file" || w == "-e" || w == "--source" || w == "-i" ||
        w == "--include" || w == "-l" || w == "--load" || w.starts_with("-i") ||
        w.starts_with("-l") || w.starts_with("--include") || w.starts_with("--load") || w == "-E" ||
        w == "--exec")
      return true;  // a program file or an extension: code the line does not show
    if (w == "-v" || w == "--assign" || w == "-F" || w == "--field-separator") {
      ++k;
      continue;
    }
    if (w.starts_with('-') && w != "-") continue;
    if (!program_given) {
      program_given = true;
      // Searched as plain text, not parsed: a logical "||" counts as a pipe, and the word "system"
      // counts inside a string too. A program such as "{print $1}" has none of these and passes.
      for (std::string_view danger : {"system"sv, "|"sv, "getline"sv, "@load"sv, "@include"sv})
        if (w.find(danger) != std::string_view::npos) return true;
      // print and printf write to a file named after ">".
      if (w.find("print") != std::string_view::npos && w.find('>') != std::string_view::npos)
        return true;
    }
  }
  return false;
}

// Refuses editing in place and script files, and hands each script found on the line to
// sed_script_delicate. Options are looked at before the script, as "-i" makes an innocent script
// overwrite its input.
bool sed_rules(const Call& c) {
  if (c.uncertain_args()) return true;
  bool script_given = false;
  for (std::size_t k = c.first(); k < c.size(); ++k) {
    std::string_view w = c.word(k);
    // "-i.bak" is found by its prefix and "-ni" by the cluster. A script from a file is refused
    // because its text is not on the line.
    if (w.starts_with("--in-place") || (w.starts_with("-i") && !w.starts_with("--")) ||
        cluster_has(w, 'i') || w == "-f" || w.starts_with("--file") || cluster_has(w, 'f'))
      return true;
    if (w == "-e" || w == "--expression") {
      if (sed_script_delicate(c.word(k + 1))) return true;
      script_given = true;
      ++k;
      continue;
    }
    if (w.starts_with("--expression=")) {
      // The 13 characters are those of "--expression=", and the script is what follows.
      if (sed_script_delicate(w.substr(13))) return true;
      script_given = true;
      continue;
    }
    if (w == "-l" || w == "--line-length") {
      ++k;
      continue;
    }
    if (w.starts_with('-') && w != "-") continue;
    // Without "-e" the first operand is the script. Once one was given the operands are files, so
    // in "sed -e p notes" the word "notes" is not read as a script.
    if (!script_given) {
      if (sed_script_delicate(w)) return true;
      script_given = true;
    }
  }
  return false;
}

// find deletes and writes with its own actions, and runs the commands of -exec, -execdir, -ok
// and -okdir, each read as a command of its own up to its terminator.
bool find_rules(const Call& c) {
  constexpr auto kTargets = std::to_array<std::string_view>({"-exec", "-execdir", "-ok", "-okdir"});
  constexpr auto kWriters =
      std::to_array<std::string_view>({"-delete", "-fprint", "-fprint0", "-fprintf", "-fls"});
  // Words that are neither a writing action nor one that runs a command are passed over, since
  // paths and tests only choose files.
  for (std::size_t k = c.first(); k < c.size(); ++k) {
    std::string_view w = c.word(k);
    if (in(kWriters, w)) return true;
    if (!in(kTargets, w)) continue;
    // The command ends at ";" or "+". The shell has already removed the backslash or the quotes
    // around ";", so the bare sign is compared. Without a terminator the rest of the line counts
    // as the command.
    std::size_t end = k + 1;
    while (end < c.size() && c.word(end) != ";" && c.word(end) != "+") ++end;
    // An action with no command behind it cannot be judged.
    if (end == k + 1) return true;
    Argv target;
    // In "-exec grep x {} ;" the words added are "grep", "x" and an uncertain "{}". grep belongs
    // to no family, so the command passes; with "rm" in its place the name alone decides.
    for (std::size_t j = k + 1; j < end; ++j)
      // "{}" becomes each file found.
      target.add(c.raw(j), c.certain(j) && c.word(j).find("{}") == std::string::npos);
    if (rules({&target, 0, false, false, c.depth})) return true;
    // Goes on behind the terminator, because one find may hold several such actions.
    k = end;
  }
  return false;
}

// Network tools that write over a file or send a local one out.
bool sends_file(std::string_view value) {
  // curl's signs for a file in place of a value: "@f" and "name=@f" send the file, "name=<f" its
  // content. The "@" is looked for anywhere, so an e-mail address in the data counts as well.
  return value.find('@') != std::string_view::npos || value.starts_with('<') ||
         value.find("=<") != std::string_view::npos;
}

// Plain downloads to the terminal pass; an option that writes a file, sends one or reads further
// options does not. Long options are compared in lower case, short ones as written, because "-c"
// and "-C" differ.
bool curl_rules(const Call& c) {
  for (std::size_t k = c.first(); k < c.size(); ++k) {
    std::string_view w = c.word(k);
    if (w.starts_with("--")) {
      auto eq = w.find('=');
      auto name = w.substr(0, eq);
      constexpr auto kWrites = std::to_array<std::string_view>(
          {"--output", "--remote-name", "--remote-name-all", "--output-dir", "--dump-header",
           "--cookie-jar", "--trace", "--trace-ascii", "--stderr", "--libcurl", "--etag-save",
           "--upload-file", "--config", "--hsts", "--alt-svc", "--create-dirs"});
      if (in(kWrites, name)) return true;
      constexpr auto kData =
          std::to_array<std::string_view>({"--data", "--data-binary", "--data-urlencode", "--form",
                                           "--json", "--data-ascii", "--form-string"});
      // The value follows "=" or is the next word. Data written on the line itself, as in "--data
      // a=1", passes.
      if (in(kData, name) &&
          sends_file(eq != std::string_view::npos ? w.substr(eq + 1) : c.word(k + 1)))
        return true;
      continue;
    }
    std::string_view raw = c.raw(k);
    if (raw.size() < 2 || raw[0] != '-') continue;
    // A cluster of short options: the first that takes a value takes the rest or the next word.
    for (std::size_t j = 1; j < raw.size(); ++j) {
      const char l = raw[j];
      // These letters count wherever they stand in the cluster, so "-sSfo" is found by its last
      // one.
      if (std::string_view("oOTDcK").find(l) != std::string_view::npos) return true;
      if (l == 'd' || l == 'F') {
        if (sends_file(j + 1 < raw.size() ? raw.substr(j + 1) : c.raw(k + 1))) return true;
        break;
      }
      // The rest of the word is this option's value. In "-HAccept:x" reading on would meet the 'c'
      // of "Accept" and take it for the cookie file.
      if (std::string_view("HXuAebrmwxyYzECPQtU").find(l) != std::string_view::npos) break;
    }
  }
  // Asked last, after what the visible words already settle. An expansion could bring one of the
  // refused options, so the command then passes only with certain arguments.
  return c.uncertain_args();
}

// wget saves what it fetches under the name from the address, and that is admitted; options that
// choose a file to write, send a file, run commands or delete are not.
bool wget_rules(const Call& c) {
  for (std::size_t k = c.first(); k < c.size(); ++k) {
    std::string_view w = c.word(k);
    auto name = w.substr(0, w.find('='));
    constexpr auto kLong = std::to_array<std::string_view>(
        {"--output-document", "--output-file", "--append-output", "--post-file", "--body-file",
         "--execute", "--config", "--load-cookies", "--save-cookies", "--delete-after"});
    if (in(kLong, name)) return true;
    // Read in its own case: "O" and "o" name files, "a" appends to a log and "e" runs a setting.
    // The letter alone decides, so "-qO-", which prints to the terminal, counts too.
    std::string_view raw = c.raw(k);
    if (raw.size() >= 2 && raw[0] == '-' && raw[1] != '-' &&
        raw.find_first_of("Ooae") != std::string_view::npos)
      return true;  // a file written over, a log written, commands run
  }
  return c.uncertain_args();
}

// A copy between local folders passes if nothing is deleted or forced. The prefix "--del" covers
// "--delete" and its variants, and a ":" in a word is taken for the address of another machine.
bool rsync_rules(const Call& c) {
  for (std::size_t k = c.first(); k < c.size(); ++k) {
    std::string_view w = c.word(k);
    if (w.starts_with("--del") || w.starts_with("--remove-source-files") ||
        w.starts_with("--rsh") || w.starts_with("--rsync-path") || w == "-e" ||
        w.starts_with("--inplace") || w.starts_with("--force") ||
        w.find(':') != std::string_view::npos)
      return true;  // deletes, runs a program, or sends files to another machine
    std::string_view raw = c.raw(k);
    // Finds the "e" of the remote shell option inside a cluster such as "-avze".
    if (raw.size() > 1 && raw[0] == '-' && raw[1] != '-' && raw.find('e') != std::string_view::npos)
      return true;
  }
  return c.uncertain_args();
}

// A plain "cp a b" passes. Its words are remembered by command_delicate afterwards, so running one
// of those paths later in the line is still caught.
bool copy_move_rules(const Call& c, std::string_view name) {
  if (name == "robocopy") return true;
  if (c.uncertain_args()) return true;
  if (c.any(kOverwrite)) return true;
  for (std::size_t k = c.first(); k < c.size(); ++k) {
    std::string_view w = c.word(k);
    // The force letter within a cluster: "-rf" is not in kOverwrite as a word but holds 'f'.
    if (cluster_has(w, 'f')) return true;
    // A device as the source empties or fills the target: "cp /dev/null f".
    if (w.starts_with("/dev/") || w.starts_with("/proc/")) return true;
    if (name == "mv" || name == "cp" || name == "ln") {
      if (w == "--remove-destination" || w.starts_with("--backup") || w == "-t" ||
          w.starts_with("--target-directory"))
        continue;
    }
  }
  return false;
}

// Editors and debuggers that run commands given on their command line.
std::optional<bool> editor_rules(const Call& c, std::string_view name) {
  // As with interpreter_rules, nothing is returned for a program that is no editor or debugger
  // here, and the caller tries the next rule.
  const bool vim = name == "vim" || name == "vi" || name == "nvim" || name == "ex" ||
                   name == "view" || name == "vimdiff" || name == "gvim" || name == "rvim";
  const bool emacs = name == "emacs" || name == "emacsclient";
  const bool gdb = name == "gdb" || name == "lldb";
  if (!vim && !emacs && !gdb) return std::nullopt;
  if (c.uncertain_args()) return true;
  for (std::size_t k = c.first(); k < c.size(); ++k) {
    std::string_view w = c.word(k);
    if (vim) {
      // "+12" opens the file at a line and a lone "+" at its end, so digits or nothing pass. Any
      // other text behind the sign is a command the editor runs.
      if (w.starts_with('+') &&
          !std::all_of(w.begin() + 1, w.end(), [](char d) { return d >= '0' && d <= '9'; }))
        return true;
      if (w == "-c" || w == "--cmd" || w == "-s" || w == "-u" || w == "-w" ||
          w == "--startuptime" || w == "-e" || w == "-es")
        return true;
    } else if (emacs) {
      if (w.starts_with("--eval") || w == "-l" || w.starts_with("--load") || w == "-f" ||
          w.starts_with("--funcall") || w.starts_with("--script") || w == "-batch" ||
          w == "--batch" || w == "-e")
        return true;
    } else {
      // gdb and lldb commands can start programs, so options that give commands or a file of them
      // are refused. Opening a program to debug it passes.
      if (w == "-ex" || w == "-x" || w == "-ix" || w == "-iex" || w.starts_with("--eval") ||
          w.starts_with("--command") || w.starts_with("--init") || w == "-o" || w == "-s" ||
          w == "-k" || w.starts_with("--one-line") || w.starts_with("--source") || w == "-batch" ||
          w == "--batch")
        return true;
    }
  }
  return false;
}

// PowerShell's ForEach-Object given a block or a member to call, and Start-Process starting a
// shell, an interpreter, a dangerous program or an elevated one.
constexpr auto kReadOnlyMembers = std::to_array<std::string_view>(
    {"name", "fullname", "length", "basename", "extension", "directoryname", "lastwritetime",
     "creationtime", "count", "id", "processname", "path", "value", "key", "mode", "tostring",
     "toupper", "tolower", "trim"});

// Admits members that only read: "% FullName" passes because the lowered name is listed, "%
// Delete" does not. An unlisted name is refused, since naming a method calls it on each object.
bool foreach_rules(const Call& c) {
  for (std::size_t k = c.first(); k < c.size(); ++k) {
    std::string_view w = c.word(k);
    if (w.find('{') != std::string_view::npos || w == "-process" || w == "-begin" || w == "-end" ||
        w == "-argumentlist" || w == "-parallel")
      return true;
    if (w == "-membername") continue;
    if (w.starts_with('-')) continue;
    if (!in(kReadOnlyMembers, w)) return true;  // a member name calls it: "% Delete"
  }
  return c.uncertain_args();
}

// Looks for the program to be started, in an option or as the first bare word, and judges it by
// its name. A request for other rights is refused first, whatever the program.
bool start_process_rules(const Call& c) {
  std::string_view program;
  for (std::size_t k = c.first(); k < c.size(); ++k) {
    std::string_view w = c.word(k);
    if (w.find("runas") != std::string_view::npos || w.starts_with("-verb")) return true;
    if (w == "-filepath" || w == "-file" || w == "-path" || w == "-fi") {
      program = c.word(k + 1);
      ++k;
      continue;
    }
    if (w.starts_with('-')) {
      // Options with a value: skipping it keeps a folder or an argument from being taken for the
      // program.
      if (w == "-argumentlist" || w == "-args" || w == "-workingdirectory" || w == "-wd" ||
          w == "-redirectstandardoutput" || w == "-redirectstandarderror" ||
          w == "-redirectstandardinput" || w == "-windowstyle" || w == "-credential")
        ++k;
      continue;
    }
    // Only the first bare word is the program; the later ones are its arguments.
    if (program.empty()) program = w;
  }
  if (program.empty()) return c.uncertain_args();
  // Folder and ".exe" go before the comparison, so "c:\windows\cmd.exe" is compared as "cmd" and
  // found among the shells.
  const std::string name = program_name(program);
  if (in(kShells, name) || in(kDestructive, name) || in(kPrivileged, name) ||
      in(kCodeRunners, name) || is_python(name) || name == "node" || name == "perl" ||
      name == "wscript" || name == "cscript" || name == "mshta" || name == "rundll32" ||
      name == "regsvr32")
    return true;
  return c.uncertain_args();
}

bool docker_rules(const Call& c) {
  if (c.uncertain_args()) return true;
  std::string_view second = c.word(c.first());
  if (second == "rm" || second == "rmi" || second == "kill" || second == "prune") return true;
  // Finds the verb behind an object, as in "docker container rm x". Whole words are compared, so
  // the "--rm" of "docker run --rm" does not match.
  if (c.any("prune"sv) || c.any("rm"sv)) return true;
  // Stopping a composed set of containers passes; removing its volumes as well deletes their data.
  return c.any("down"sv) && (c.any("-v"sv) || c.any("--volumes"sv));
}

// Installing into the project passes for most managers. Refused are acts on the registry, global
// changes, and the verbs that for some managers reach beyond the project.
bool language_manager_rules(const Call& c, std::string_view name) {
  if (c.uncertain_args()) return true;
  if (c.any(kRegistryVerbs)) return true;
  if (c.any(kGlobalFlags) && c.any(kInstallVerbs)) return true;
  if (name == "cargo") return c.any("install"sv);
  if (name == "pip" || name == "pip3") return c.any("uninstall"sv);
  if (name == "pipx" || name == "uv") return c.any("install"sv) || c.any("uninstall"sv);
  // bun is a manager and an interpreter at once. The table of families sends it here, so its
  // inline code has to be looked for from here.
  if (name == "bun") return interpreter_rules(c, name).value_or(false);
  return false;
}

// The family of every program some table names, looked up once per command; the first table
// that names a program decides, in the order the rules are tried.
enum class Family : std::uint8_t {
  Runner,
  Dangerous,
  CodeRunner,
  Shell,
  StartProcess,
  CopyMove,
  Git,
  Docker,
  SystemManager,
  LanguageManager,
  Find,
  Sed,
  Awk,
  Curl,
  Wget,
  Rsync,
  WebRequest,
  ForEach
};

// Built on first use and then only read, so threads can share it. The views stay valid after the
// temporary arrays are gone, since they point to string literals.
const std::unordered_map<std::string_view, Family>& families() {
  static const auto table = [] {
    std::unordered_map<std::string_view, Family> m;
    // emplace keeps an existing entry, so the order of the calls is the precedence: "at" is listed
    // as privileged and as a code runner, and is stored as Family::Dangerous.
    auto add = [&](std::span<const std::string_view> names, Family f) {
      for (std::string_view n : names) m.emplace(n, f);
    };
    for (std::string_view r : runner_names()) m.emplace(r, Family::Runner);
    add(kDestructive, Family::Dangerous);
    add(kPrivileged, Family::Dangerous);
    add(kCodeRunners, Family::CodeRunner);
    add(kShells, Family::Shell);
    add(std::to_array<std::string_view>({"start-process", "saps", "start"}), Family::StartProcess);
    add(kCopyMove, Family::CopyMove);
    m.emplace("git", Family::Git);
    add(std::to_array<std::string_view>({"docker", "podman"}), Family::Docker);
    add(kSystemManagers, Family::SystemManager);
    add(kLanguageManagers, Family::LanguageManager);
    m.emplace("find", Family::Find);
    add(std::to_array<std::string_view>({"sed", "gsed"}), Family::Sed);
    add(std::to_array<std::string_view>({"awk", "gawk", "mawk", "nawk"}), Family::Awk);
    m.emplace("curl", Family::Curl);
    add(std::to_array<std::string_view>({"wget", "wget2"}), Family::Wget);
    m.emplace("rsync", Family::Rsync);
    add(std::to_array<std::string_view>({"invoke-webrequest", "iwr", "invoke-restmethod", "irm"}),
        Family::WebRequest);
    add(std::to_array<std::string_view>({"foreach-object", "%", "foreach"}), Family::ForEach);
    return m;
  }();
  return table;
}

// Programs met inside programs (wrappers, find's targets, xargs) are judged by recursion; a
// line that nests them deeper than this is not read further.
constexpr int kDeepestProgram = 64;
// Per thread, as lines may be judged on several at once. It counts the calls of rules() now
// active, also across texts read as lines, and not the programs met in total.
thread_local int nested_programs = 0;

bool program_rules(const Call& c);

// The single way into program_rules, so that each nested program is counted. The decrement after
// it brings the count back, and programs side by side do not add up: 64 may be active, and the
// next one inside them is answered as delicate.
bool rules(const Call& c) {
  if (nested_programs >= kDeepestProgram) return true;
  ++nested_programs;
  const bool delicate = program_rules(c);
  --nested_programs;
  return delicate;
}

// Judges one program by name: prefixes first, then the table of families, then editors and
// interpreters, whose names are matched by patterns and alternatives. A certain name that none of
// them knows is not delicate.
bool program_rules(const Call& c) {
  // No word at this place means no program, so nothing runs.
  if (c.at >= c.size()) return false;
  // An expansion as the program could run whatever it expands to.
  if (!c.certain(c.at)) return true;
  std::string keep;
  const std::string_view name = lowered_program(c.word(c.at), keep);
  if (c.word(c.at).starts_with('=')) return true;  // zsh runs the program the name finds
  // The file system makers carry the type in their names, such as "mkfs.ext4", which the table's
  // exact "mkfs" would miss.
  if (name.starts_with("mkfs")) return true;
  if (name.starts_with("%{")) return true;  // "%{$_.Delete()}" written without blanks

  const auto& known = families();
  const auto found = known.find(name);
  // The table is asked first because most calls that matter end there. Here the optional results
  // tell "not mine" from "judged and harmless".
  if (found == known.end()) {
    if (auto editor = editor_rules(c, name)) return *editor;
    if (auto interpreter = interpreter_rules(c, name)) return *interpreter;
    return false;
  }
  switch (found->second) {
    case Family::Runner:
      return runner_rules(c, *find_runner(name));
    case Family::Dangerous:
      return true;
    case Family::CodeRunner:
      // "." alone is no command; followed by a file it is `source`.
      return name != "." || c.has_args();
    case Family::Shell:
      return shell_rules(c, name);
    case Family::StartProcess:
      return start_process_rules(c);
    case Family::CopyMove:
      return copy_move_rules(c, name);
    case Family::Git:
      return git_rules(c);
    case Family::Docker:
      return docker_rules(c);
    case Family::SystemManager:
      // Uncertainty comes first, as an expansion could hold the changing verb that the second test
      // looks for.
      return c.uncertain_args() || c.any(kChangingVerbs);
    case Family::LanguageManager:
      return language_manager_rules(c, name);
    case Family::Find:
      return find_rules(c);
    case Family::Sed:
      return sed_rules(c);
    case Family::Awk:
      return awk_rules(c);
    case Family::Curl:
      return curl_rules(c);
    case Family::Wget:
      return wget_rules(c);
    case Family::Rsync:
      return rsync_rules(c);
    case Family::ForEach:
      return foreach_rules(c);
    case Family::WebRequest:
      break;
  }
  {
    // PowerShell takes shortened parameter names, so each word is tested as a beginning of
    // "-outfile" or "-infile": "-outf" matches. The minimum of three characters leaves "-o" and
    // "-i" out.
    for (std::size_t k = c.first(); k < c.size(); ++k) {
      std::string_view w = c.word(k);
      if (w.size() >= 3 && ("-outfile"sv.starts_with(w) || "-infile"sv.starts_with(w))) return true;
    }
    return c.uncertain_args();
  }
}

// Paths an earlier command of the line writes, copies or links: a program started from one of
// them runs what that command put there.
bool writes_paths(std::string_view name) {
  // Tells command_delicate whose words to remember. Programs that unpack or fetch, such as tar,
  // unzip and git, are included because they put files in place as well.
  return in(kCopyMove, name) || name == "install" || name == "rsync" || name == "tee" ||
         name == "dd" || name == "curl" || name == "wget" || name == "tar" || name == "unzip" ||
         name == "7z" || name == "git";
}

// Brings spellings of one path together: "./out/" and "out" both give "out". The root "/" is kept,
// since removing its only character would leave nothing.
std::string normal_path(std::string_view p) {
  while (p.starts_with("./")) p.remove_prefix(2);
  while (p.size() > 1 && p.ends_with('/')) p.remove_suffix(1);
  return std::string(p);
}

bool under(std::string_view path, std::string_view base) {
  // The character after the base must be a slash, so "out/run" lies under "out" but "output/run"
  // does not.
  return path == base ||
         (path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/');
}

// Takes the word in lower case. The part behind the first "=" is tried alone too, so a path given
// as an option's value, "--file=PATH", is recognised as it would be by itself.
bool names_private(std::string_view lowered) {
  if (lowered.empty()) return false;
  if (is_private_text(lowered)) return true;
  auto eq = lowered.find('=');
  return eq != std::string_view::npos && is_private_text(lowered.substr(eq + 1));
}

struct LineState {
  // Paths in the form of normal_path and in their own case. It grows as the commands are judged,
  // and a program is compared with what was written up to then.
  std::vector<std::string> written;
};

// Goes from cheap to dear: assignments, redirects, the program's path, private words, then the
// rules. The first finding ends it. What the command may have written is recorded for the commands
// after it only when it passes.
bool command_delicate(const Command& cmd, LineState& st, int depth) {
  for (const Word& a : cmd.assignments) {
    auto eq = a.text.find('=');
    std::string_view head = std::string_view(a.text).substr(0, eq);
    // "PATH+=:x" appends to the variable; without removing the "+", the name "PATH+" would match
    // no entry.
    if (head.ends_with('+')) head.remove_suffix(1);
    if (dangerous_variable(upper(head))) return true;
    if (eq != std::string::npos && names_private(lower(std::string_view(a.text).substr(eq + 1))))
      return true;
  }
  bool text_input = false;
  for (const Redirect& r : cmd.redirects) {
    const std::string target = lower(r.target.text);
    if (names_private(target)) return true;
    switch (r.kind) {
      case RedirectKind::Write:
        // ">" empties its target even if the command fails, so only the null devices pass.
        if (!is_null_target(target)) return true;
        break;
      case RedirectKind::Append:
        // Appending loses nothing and passes, but the path must be known to be remembered. In
        // "echo x >> run.sh; ./run.sh" the target is kept as "run.sh", and the second command,
        // normalised to the same text, is found delicate.
        if (!r.target.certain) return true;
        st.written.push_back(normal_path(r.target.text));
        break;
      case RedirectKind::Read:
      case RedirectKind::Text:
        // Shells and interpreters take such input as code, which shell_rules and interpreter_rules
        // learn through Call::text_input.
        text_input = true;
        break;
      case RedirectKind::Duplicate:
        break;
    }
  }
  // Assignments or redirects alone start no program, and both have been judged above.
  if (cmd.words.empty()) return false;
  const Word& program = cmd.words.front();
  if (!program.certain) return true;
  // Only a name with a slash is run as a path; a bare name is looked up on PATH and cannot be
  // compared with a written file.
  if (program.text.find('/') != std::string::npos) {
    const std::string p = normal_path(program.text);
    for (const auto& w : st.written)
      if (under(p, w)) return true;
  }

  Argv argv;
  argv.args.reserve(cmd.words.size());
  for (const Word& w : cmd.words) {
    // The Argv keeps views of the command's own words, which outlive it here. Its lowered form is
    // tested for private paths at once, for each program alike.
    argv.add(w.text, w.certain);
    if (names_private(argv.args.back().low)) return true;
  }
  if (rules({&argv, 0, cmd.piped, text_input, depth})) return true;

  std::string keep;
  if (writes_paths(lowered_program(argv.args.front().low, keep)))
    for (std::size_t k = 1; k < cmd.words.size(); ++k) {
      std::string_view w = cmd.words[k].text;
      if (w.starts_with("of=")) w.remove_prefix(3);  // dd
      // Sources are kept along with targets, as nothing here tells them apart. Words with a
      // leading dash are options and left out.
      if (!w.starts_with('-')) st.written.push_back(normal_path(w));
    }
  return false;
}

}  // namespace

// "C:\Tools\RM.EXE" gives "rm": the folder goes first, with either separator, then the name is
// lowered, and only then can the suffix be compared.
std::string program_name(std::string_view word) {
  auto slash = word.find_last_of("/\\");
  if (slash != std::string_view::npos) word = word.substr(slash + 1);
  std::string name = lower(word);
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  return name;
}

// An uncertain reading is delicate before a command is looked at, since its commands may not be
// what runs. One LineState serves the whole reading, and an empty certain reading gives false.
bool reading_delicate(const Reading& reading, int depth) {
  if (!reading.certain) return true;
  LineState st;
  for (const Command& c : reading.commands)
    if (command_delicate(c, st, depth)) return true;
  return false;
}

// For a program whose arguments are already separate, with no shell in between: each word counts
// as certain, and there are no assignments or redirects to judge. Private paths among the
// arguments are not looked for here, as that test belongs to command_delicate.
bool program_delicate(std::string_view name, std::span<const std::string_view> args, bool piped) {
  Argv argv;
  argv.args.reserve(args.size() + 1);
  argv.add(name, true);
  for (const auto& a : args) argv.add(a, true);
  return rules({&argv, 0, piped, false, 0});
}

}  // namespace tevask::policy
