// The system: processes, services, packages, logs, manuals. Reading its state is harmless;
// changing it, stopping processes or the machine, and raising privileges are not.
#include <algorithm>

#include "policy/programs/record.hpp"

namespace tevask::policy {
namespace {

constexpr auto V = Arity::Value;
// An option declared with V takes the next word as its value when none is attached; one declared
// with A leaves that word among the operands. Changing one for the other moves a word between the
// two roles, and the checks below that read operands then judge a different list.
constexpr auto A = Arity::Attached;

// The value row matters to ps_check: in "ps -o user" the word "user" belongs to -o and stays out
// of the operands, where its "e" would count as a request for the environment. The dashed -e is
// harmless, since it selects every process.
constexpr Option kPs[] = {{"-e -A -a -d -N --deselect -f -F -l -j -H -w -ww -L -T -m -M -Z -y -c "
                           "--forest --headers --no-headers --cumulative -x -r"},
                          {"-o -O --format -p --pid -u --user -U -g --group -G -C --ppid -t "
                           "--tty --sort -q --quick-pid --cols --columns --rows --lines -s "
                           "--sid",
                           V}};
// ps also takes BSD words without a dash ("ps aux"); their "e" adds each process's
// environment, with the tokens exported into it. A word after a letter that takes a value
// ("ps o user") is that value.
std::string_view ps_check(const Invocation& in) {
  // True when the word just read ended in a letter that takes a value, so that the next word is
  // skipped and not searched for "e".
  bool value = false;
  for (const Arg& a : in.operands) {
    const std::string_view w = a.text;
    const bool letters = !w.empty() && std::all_of(w.begin(), w.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    // A word with a digit, a comma or another sign is not a cluster of BSD letters: a pid, or a
    // column list such as "pid,user". Clearing the flag limits a value to one word: in "ps o user
    // e" the "user" is skipped, but the "e" is still caught.
    if (value || !letters) {
      value = false;
      continue;
    }
    // "aux" passes and "auxe" does not. The test comes before the look at the last letter, so "eo"
    // is delicate even though it also announces a value.
    if (w.find('e') != std::string_view::npos) return reason::kPrivate;
    // Just the last letter counts: after "axo" the next word is a value, after "aux" it is another
    // cluster.
    value = std::string_view("oOpqtUk").find(w.back()) != std::string_view::npos;
  }
  return {};
}
constexpr Option kTop[] = {{"-b -c -H -i -S -s -1 -e -E"}, {"-n -d -p -u -U -o -O -w", V}};
constexpr Option kFree[] = {{"-b -k -m -g --kilo --mega --giga --tera -h --human -w --wide -t "
                             "--total -l --lohi --si -v --committed"},
                            {"-s --seconds -c --count", V}};
// Here -s takes no value, while in kFree it takes the seconds to wait: the same letter differs
// between programs, so the tables cannot be merged by spelling.
constexpr Option kUptime[] = {{"-p --pretty -s --since"}};
constexpr Option kLsblk[] = {{"-a --all -b --bytes -d --nodeps -f --fs -J --json -l --list -m "
                              "--perms -n --noheadings -p --paths -r --raw -S --scsi -t "
                              "--topology -z --zoned -A --noempty -O --output-all"},
                             {"-o --output -e --exclude -I --include -x --sort", V}};
constexpr Option kList[] = {{"-v -vv -vvv -k -n -nn -t -D -x -J --json -e --extended -p "
                             "--parse -y --hex -b -s -a -c"},
                            {"-s -d -i -o", V}};
// pkill matches processes with much the same options, but it signals them, so it stands with kill
// in kSystem and not beside pgrep.
constexpr Option kPgrep[] = {{"-l --list-name -a --list-full -c --count -f --full -i "
                              "--ignore-case -n --newest -o --oldest -v --inverse -x --exact -w "
                              "--lightweight -r?"},
                             {"-d --delimiter -g --pgroup -G --group -P --parent -s --session "
                              "-t --terminal -u --euid -U --uid",
                              V}};
constexpr Option kPidof[] = {{"-s -c -n -x -q -z"}, {"-o -d -S", V}};
// lsof accepts -i bare, so its value is read only when attached, as in "-i:80". In "-i :80" the
// second word becomes an operand, which the record treats as harmless.
constexpr Option kLsof[] = {{"-n -P -l -t -b -w -V -R -U -X -N -h"},
                            {"-i -p -u -c -g -d -a -D +D +d -s -F -T -K", A}};
// -k kills the processes that hold the file, which turns a listing into a stop. As short options
// may be clustered, "-vk" carries it too.
constexpr Option kFuser[] = {{"-a --all -m --mount -u --user -v --verbose -n --namespace -4 -6 "
                              "-i --interactive -M --ismountpoint -w"},
                             {"-k --kill", Arity::None, Kind::Delicate, reason::kStops}};
// ip writes long names after one dash, so its record uses Style::Single; read as a cluster, "-br"
// would be -b and -r. -batch, which takes commands from a file, is not listed and so counts as an
// unknown option.
constexpr Option kIp[] = {
    {"-4 -6 -br -brief -c -color -d -details -j -json -p -pretty -s "
     "-stats -o -oneline -h -human -r -resolve -t -timestamp"}};
// "ip addr", "ip route show": only what shows.
std::string_view ip_check(const Invocation& in) {
  // Without an object ip has nothing to act on; the return also keeps the read of the first
  // operand below within bounds.
  if (in.operands.empty()) return {};
  constexpr std::string_view kObjects[] = {"a",         "addr", "address", "r",    "ro",
                                           "route",     "l",    "link",    "n",    "neigh",
                                           "neighbour", "rule", "maddr",   "netns"};
  const std::string_view object = in.operands[0].text;
  bool known = false;
  // The comparison is exact, though ip itself accepts other abbreviations: "rou" is not in the
  // list and makes the line delicate.
  for (std::string_view o : kObjects) known = known || o == object;
  if (!known) return reason::kSystem;
  // Starts after the object, so "ip link" alone passes: with no verb, ip lists.
  for (std::size_t k = 1; k < in.operands.size(); ++k) {
    const std::string_view w = in.operands[k].text;
    // Tested at every position after the object, not just the verb: in "ip addr show $DEV" the
    // variable could bring in other words.
    if (in.operands[k].any) return reason::kVariable;
    // Just the word after the object is held to this list. "ip link set eth0 down" stops at "set",
    // while in "ip addr show eth0" the device name is free text.
    if (k == 1 && w != "show" && w != "list" && w != "ls" && w != "s" && w != "l" && w != "get" &&
        w != "dev")
      return reason::kSystem;
  }
  return {};
}

// Used by the program's record and by its subcommands', so "systemctl --user status" and
// "systemctl status --user" both find their options.
constexpr Option kSystemctl[] = {
    {"--user --system --no-pager -a --all -l --full -q --quiet --no-legend --failed "
     "--plain --recursive -r --reverse --after --before --show-types --value --no-ask-password"},
    {"-t --type --state -p --property -n --lines -o --output -H --host -M --machine", V}};
// A verb that is missing here, such as "restart", has no record and is delicate for that reason;
// add one only if it changes nothing.
constexpr Program kSystemctlRead[] = {
    {.names = "status list-units list-unit-files list-sockets list-timers list-jobs "
              "list-dependencies list-machines is-active is-enabled is-failed is-system-running "
              "show cat help get-default show-environment",
     .options = kSystemctl},
};
// Reading and upkeep share one program without subcommands, so the options alone tell them apart:
// "-u ssh --since today" reads, while "--vacuum-size=1G" deletes archived journals.
constexpr Option kJournalctl[] = {
    {"-f --follow -b --boot -k --dmesg -e --pager-end -x --catalog --no-pager -r --reverse -a "
     "--all -q --quiet --user --system --no-hostname --utc -m --merge --list-boots "
     "--disk-usage --no-full --full -l --header --show-cursor"},
    {"-u --unit --user-unit -n --lines -p --priority --since --until -S -U -o --output -g --grep "
     "-t --identifier -D --directory --file --cursor --after-cursor -F --field --facility "
     "--output-fields -M --machine --case-sensitive",
     V},
    {"--vacuum-size --vacuum-time --vacuum-files", V, Kind::Delicate, reason::kDeletes},
    {"--rotate --flush --sync --relinquish-var --smart-relinquish-var --setup-keys "
     "--update-catalog --verify",
     Arity::None, Kind::Delicate, reason::kSystem},
};

constexpr Option kApt[] = {
    {"-a --all-versions --installed --upgradable --manual-installed -q "
     "--quiet -n --names-only --full --no-all-versions"}};
constexpr Program kAptRead[] = {
    {.names = "list search show showsrc policy depends rdepends showpkg madison pkgnames "
              "stats dump unmet changelog",
     .options = kApt},
};
// Raw with a reason and no check: the subcommand is delicate whatever options follow, and the
// person is told why instead of seeing an unknown order.
constexpr Program kAptInstall[] = {
    {.names = "install remove purge upgrade full-upgrade dist-upgrade autoremove update "
              "reinstall build-dep source download clean autoclean edit-sources satisfy",
     .style = Style::Raw,
     .why = reason::kInstalls},
};
// Case matters: -I shows a package file's details, while -i, which installs it, is not listed and
// so is unknown.
constexpr Option kDpkg[] = {
    {"-l --list -L --listfiles -s --status -S --search -p --print-avail "
     "--print-architecture --print-foreign-architectures "
     "--get-selections -c --contents -I --info --audit -C"}};
constexpr Option kDpkgQuery[] = {{"-l --list -L --listfiles -s --status -S --search -W --show "
                                  "-p --print-avail"},
                                 {"-f --showformat", V}};
constexpr Option kRpm[] = {{"-q --query -a --all -i --info -l --list -f --file -c --configfiles "
                            "-d --docfiles -R --requires --provides --whatrequires "
                            "--whatprovides --changelog -V --last"},
                           {"--qf --queryformat", V}};
// Outside a query "-i" installs the package it is given.
std::string_view rpm_check(const Invocation& in) {
  // The query option may stand anywhere, because used() looks through all the options: "rpm -qi
  // bash" shows information, "rpm -i x.rpm" installs.
  if (!used(in, "-q --query") && used(in, "-i --info")) return reason::kInstalls;
  return {};
}
constexpr Option kBrew[] = {
    {"--version -v --verbose -q --quiet --cask --formula --installed "
     "--json -1 -l --versions"}};
constexpr Program kBrewRead[] = {
    {.names = "list ls info search config doctor outdated deps uses leaves desc home "
              "--version commands help",
     .options = kBrew},
    {.names = "install uninstall remove rm upgrade update reinstall cleanup tap untap link "
              "unlink services autoremove pin unpin",
     .style = Style::Raw,
     .why = reason::kInstalls},
};
// These records declare no options, so even a reading subcommand becomes delicate with one, as in
// "snap list --all".
constexpr Program kSnapRead[] = {{.names = "list info find version connections services"}};
constexpr Program kFlatpakRead[] = {{.names = "list info search history remotes"}};

constexpr Option kMan[] = {
    {"-a --all -w --where --path -W -k --apropos -f --whatis -l --local-file "
     "-i --ignore-case -I --match-case --regex --wildcard --names-only "
     "-u --update? -7 --ascii -Z --ditroff -t --troff --no-subpages"},
    {"-M --manpath -S -s --sections -e --extension -L --locale -m "
     "--systems -E --encoding -R --recode",
     V},
    // A configuration file names the pager and the formatters man runs.
    {"-P --pager -H --html -X --gxditview -T --troff-device -p "
     "--preprocessor -C --config-file",
     A, Kind::Program}};
// -o saves the text to the file it names, so it passes only as a new file inside the session
// folder; the capital -O just shows a program's options node.
constexpr Option kInfo[] = {{"-a --all -w --where --vi-keys -k --apropos -O "
                             "--show-options --usage"},
                            {"-d --directory -f --file -n --node", V},
                            {"-o --output --dribble --restore", V, Kind::Writes}};
constexpr Option kWhatis[] = {{"-d --debug -v --verbose -r --regex -w --wildcard -l --long "
                               "-a --and"},
                              {"-s --sections -m --systems -M --manpath -L --locale -C "
                               "--config-file",
                               V}};
// `history` shows what was typed, passwords too, as the history file it keeps does; cleared,
// written or read it changes the shell.
std::string_view history_check(const Invocation& in) {
  // Each path of this check returns a reason, so history is never harmless; the branches only
  // choose which one is shown.
  if (in.words.empty()) return reason::kPrivate;
  // "history 20" shows the last 20 entries. The test for empty text is needed because a search for
  // a non-digit finds none in an empty word, which would pass as a count.
  if (in.words.size() == 1 && !in.words[0].any && !in.words[0].text.empty() &&
      in.words[0].text.find_first_not_of("0123456789") == std::string_view::npos)
    return reason::kPrivate;
  return reason::kShellForm;
}
constexpr Option kTimedate[] = {{"--no-pager -a --all --value --adjust-system-clock"},
                                {"-p --property -H --host -M --machine", V}};
constexpr Program kTimedateRead[] = {{.names = "status show list-timezones timesync-status "
                                               "show-timesync"}};
constexpr Program kHostnameRead[] = {{.names = "status"}};
// -k and -c take no value: in "locale -k LC_TIME" the name is an operand.
constexpr Option kLocale[] = {
    {"-a --all-locales -m --charmaps -c --category-name -k "
     "--keyword-name -v --verbose"}};

// The records hold spans over the arrays above, which must therefore keep static storage.
// Designated initialisers have to follow the order of Program's fields. Taking a name out of the
// delicate groups at the end does not allow it: the program becomes unknown, and only the reason
// changes.
constexpr Program kSystem[] = {
    {.names = "ps", .options = kPs, .check = ps_check},
    {.names = "top", .options = kTop, .operands = Operands::None},
    {.names = "htop btop", .operands = Operands::None},
    {.names = "free", .options = kFree, .operands = Operands::None},
    {.names = "uptime", .options = kUptime, .operands = Operands::None},
    {.names = "lsblk", .options = kLsblk},
    {.names = "lscpu lsusb lspci lsmod", .options = kList, .operands = Operands::None},
    {.names = "pgrep", .options = kPgrep},
    {.names = "pidof", .options = kPidof},
    {.names = "lsof", .options = kLsof},
    {.names = "fuser", .options = kFuser},
    {.names = "ip", .style = Style::Single, .options = kIp, .check = ip_check},
    {.names = "who w last lastlog", .options = kPgrep},
    {.names = "systemctl",
     .options = kSystemctl,
     .operands = Operands::Subcommand,
     .subcommands = kSystemctlRead},
    {.names = "journalctl", .options = kJournalctl},
    {.names = "apt apt-cache",
     .options = kApt,
     .operands = Operands::Subcommand,
     .subcommands = kAptRead},
    {.names = "apt-get aptitude", .operands = Operands::Subcommand, .subcommands = kAptInstall},
    {.names = "dpkg", .options = kDpkg},
    {.names = "dpkg-query", .options = kDpkgQuery},
    {.names = "rpm", .options = kRpm, .check = rpm_check},
    {.names = "brew", .options = kBrew, .operands = Operands::Subcommand, .subcommands = kBrewRead},
    {.names = "snap", .operands = Operands::Subcommand, .subcommands = kSnapRead},
    {.names = "flatpak", .operands = Operands::Subcommand, .subcommands = kFlatpakRead},
    {.names = "man", .options = kMan},
    {.names = "info", .options = kInfo},
    {.names = "whatis apropos", .options = kWhatis},
    {.names = "history", .style = Style::Raw, .check = history_check},
    {.names = "timedatectl",
     .options = kTimedate,
     .operands = Operands::Subcommand,
     .subcommands = kTimedateRead},
    {.names = "hostnamectl",
     .options = kTimedate,
     .operands = Operands::Subcommand,
     .subcommands = kHostnameRead},
    {.names = "locale", .options = kLocale},
    // Raising privileges, stopping processes or the machine, changing the system.
    {.names = "sudo su doas pkexec run0 runas", .style = Style::Raw, .why = reason::kPrivileges},
    {.names = "kill killall pkill skill killall5 shutdown reboot halt poweroff telinit init "
              "loginctl dbus-send busctl gdbus xdg-screensaver",
     .style = Style::Raw,
     .why = reason::kStops},
    {.names = "crontab at batch", .style = Style::Raw, .why = reason::kStartup},
    {.names = "mount umount mkfs mke2fs mkswap fdisk sfdisk parted wipefs sysctl modprobe "
              "insmod rmmod iptables nft ufw useradd userdel usermod passwd chpasswd visudo "
              "update-grub grub-install swapon swapoff service update-rc.d update-alternatives "
              "chroot nsenter unshare systemd-run setx reg netsh vssadmin bcdedit diskpart",
     .style = Style::Raw,
     .why = reason::kSystem},
};

}  // namespace

std::span<const Program> system_programs() {
  return kSystem;
}

}  // namespace tevask::policy
