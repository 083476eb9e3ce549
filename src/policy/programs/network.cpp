// Programs that reach other machines. What they show came from outside: the task's later
// commands are confirmed.
#include <array>

#include "policy/programs/record.hpp"

namespace tevask::policy {
namespace {

constexpr auto V = Arity::Value;
constexpr auto A = Arity::Attached;

constexpr Option kCurl[] = {
    {"-s --silent -S --show-error -f --fail --fail-with-body --fail-early -L --location -I "
     "--head -i --include -v --verbose -k --insecure -4 --ipv4 -6 --ipv6 --compressed -# "
     "--progress-bar -N --no-buffer -g --globoff --http1.0 --http1.1 --http2 "
     "--http2-prior-knowledge --http3 -G --get -Z --parallel --no-progress-meter -q --disable "
     "--create-dirs --ssl-reqd --tlsv1.2 --tlsv1.3 --no-keepalive --tcp-nodelay -n --netrc "
     "--netrc-optional --path-as-is --raw --no-sessionid --list-only -l --styled-output "
     "--no-styled-output --digest --basic --ntlm --negotiate --anyauth --location-trusted"},
    {"-H --header -A --user-agent -m --max-time --connect-timeout --retry --retry-delay "
     "--retry-max-time -e --referer -u --user -x --proxy --resolve --connect-to -r --range "
     "--cacert --capath --cert --key --limit-rate -b --cookie -X --request --url -Y "
     "--speed-limit -y --speed-time --max-filesize --max-redirs --interface --dns-servers "
     "--proto --proto-redir --parallel-max -z --time-cond --output-dir -C --continue-at "
     "--noproxy -w --write-out --oauth2-bearer --aws-sigv4 --variable --expand-url",
     V},
    {"-d --data --data-raw --data-binary --data-urlencode --data-ascii --json -F --form "
     "--form-string -T --upload-file --mail-from --mail-rcpt",
     V, Kind::Delicate, reason::kSends},
    {"-o --output -c --cookie-jar -D --dump-header --trace --trace-ascii --stderr --libcurl "
     "--etag-save --hsts --alt-svc",
     V, Kind::Writes},
    {"-O --remote-name --remote-name-all -J --remote-header-name --remove-on-error", Arity::None,
     Kind::Delicate, reason::kOverwrites},
    {"-K --config -Q --quote --etag-compare", V, Kind::Delicate, reason::kRunsCode},
};
// Only reading methods; a write-out that writes a file is a write.
std::string_view curl_check(const Invocation& in) {
  if (const Arg* m = value_of(in, "-X --request")) {
    if (m->any || (m->text != "GET" && m->text != "HEAD")) return reason::kSends;
  }
  for (const Seen& s : in.options)
    if (s.has_value && (s.spelling == "-w" || s.spelling.starts_with("--w"))) {
      if (s.value.any || s.value.text.find("output{") != std::string_view::npos)
        return reason::kWrites;
    }
  // "-H @file" sends the file's lines as headers; a variable read from a file ("name@file") or
  // from the environment ("%NAME") goes out wherever the line expands it.
  for (const Seen& s : in.options) {
    if (!s.has_value) continue;
    const std::string_view v = s.value.text;
    if ((s.spelling == "-H" || s.spelling == "--header") && v.starts_with('@'))
      return reason::kSends;
    if (s.spelling == "--variable" &&
        (s.value.any || v.starts_with('%') || v.find('@') != std::string_view::npos))
      return reason::kSends;
  }
  // The folder takes every file written, "-o" ones too, wherever it is.
  if (used(in, "--output-dir")) return reason::kOverwrites;
  if (used(in, "-C --continue-at")) return reason::kOverwrites;
  for (const Arg& a : in.operands)
    if (a.text.starts_with("file:") || a.text.starts_with("FILE:")) return reason::kPrivate;
  return {};
}

constexpr Option kWget[] = {
    {"-q --quiet -v --verbose -nv --no-verbose -S --server-response --spider -nc --no-clobber -nd "
     "--no-directories -x --force-directories -np --no-parent --no-check-certificate -4 "
     "--inet4-only -6 --inet6-only --content-disposition --no-cookies --https-only "
     "--show-progress --no-config -nH --no-host-directories --ignore-case --no-cache "
     "--trust-server-names --auth-no-challenge"},
    {"-t --tries -T --timeout -U --user-agent --header "
     "--limit-rate -w --wait --waitretry --user --password --http-user --http-password "
     "--referer --dns-timeout --connect-timeout --read-timeout --progress -Q --quota "
     "--ca-certificate --certificate --private-key -B --base --max-redirect",
     V},
    {"-O --output-document", V},
    // Files saved into a folder anywhere, a start-up folder too.
    {"-P --directory-prefix", V, Kind::Delicate, reason::kWrites},
    {"-o --output-file -a --append-output --save-cookies --save-headers", V, Kind::Writes},
    {"-e --execute --config -b --background", V, Kind::Delicate, reason::kRunsCode},
    // A list of addresses read from a file sends each of its lines, to the host "-B" names too.
    {"--post-data --post-file --body-data --body-file --method -i --input-file", V, Kind::Delicate,
     reason::kSends},
    {"-c --continue -N --timestamping -r --recursive -m --mirror -k --convert-links -K "
     "--backup-converted --delete-after -p --page-requisites",
     Arity::None, Kind::Delicate, reason::kOverwrites},
};
// Without -O a new name is chosen beside an existing file; "-O -" writes to the output.
std::string_view wget_check(const Invocation& in) {
  if (const Arg* out = value_of(in, "-O --output-document"); out && out->text != "-")
    return new_file_check(in, *out);
  return {};
}

constexpr Option kPing[] = {{"-q -n -4 -6 -v -D -O -a -A -R"},
                            {"-c -i -W -w -s -t -I -l -Q -p -M", V},
                            {"-f", Arity::None, Kind::Delicate, reason::kPrivileges}};
constexpr Option kDig[] = {{"-4 -6 -m -r -u -h"}, {"-t -x -p -b -c -q -y -k", V}};
constexpr Option kHost[] = {{"-a -A -C -d -l -r -s -T -U -v -V -4 -6"}, {"-c -N -R -t -W -m", V}};
constexpr Option kNetworkList[] = {{"-a -l -n -t -u -p -e -o -i -r -s -x -w -4 -6 -H -O -b "
                                    "--numeric --listening --tcp --udp --processes --all "
                                    "--extended --summary --route --interfaces --no-header"},
                                   {"-A -f --query --family", V}};
constexpr Option kRsync[] = {
    {"-v --verbose -q --quiet -c --checksum -a --archive -r --recursive -R --relative "
     "--no-implied-dirs -u --update --inplace --append --append-verify -d --dirs --mkpath -l "
     "--links -L --copy-links --copy-unsafe-links --safe-links --munge-links -k --copy-dirlinks "
     "-K --keep-dirlinks -H --hard-links -p --perms -E --executability -A --acls -X --xattrs -o "
     "--owner -g --group --devices --specials -D -t --times -U --atimes -N --crtimes -O "
     "--omit-dir-times -J --omit-link-times -S --sparse --preallocate -n --dry-run -W "
     "--whole-file -x --one-file-system --existing --ignore-existing --size-only -C "
     "--cvs-exclude -y --fuzzy --compress -z --stats -8 --8-bit-output -h --human-readable "
     "--progress -P -i --itemize-changes --list-only --partial --prune-empty-dirs -m "
     "--ignore-times -I --no-motd --numeric-ids --blocking-io --protect-args -s "
     "--secluded-args --trust-sender --copy-as --ignore-errors -b --backup --delay-updates "
     "--no-inc-recursive -F"},
    {"--exclude --include --exclude-from --include-from --files-from --filter -f --bwlimit "
     "--chmod --chown --usermap --groupmap --timeout --contimeout --port --info --debug "
     "--max-size --min-size --max-delete --modify-window -T --temp-dir --compare-dest "
     "--copy-dest --link-dest --suffix --backup-dir --partial-dir --out-format --log-file-format "
     "--compress-choice --zc --compress-level --zl --checksum-choice --cc --iconv "
     "--password-file -B --block-size --address --sockopts --outbuf --stop-after --stop-at "
     "--write-batch --only-write-batch --read-batch --early-input --skip-compress --remote-option "
     "-M",
     V},
    {"--log-file", V, Kind::Writes},
    {"-e --rsh --rsync-path --config", V, Kind::Program},
    {"--delete --del --delete-before --delete-during --delete-delay --delete-after "
     "--delete-excluded --delete-missing-args --remove-source-files --remove-sent-files --force",
     Arity::None, Kind::Delicate, reason::kDeletes},
    {"--daemon", Arity::None, Kind::Delicate, reason::kSystem},
};
// Listing ("--list-only", a source alone, "host::") shows; a copy writes its destination,
// which must be new, unless the run only shows what it would do.
// "host:path", "host::module" and "rsync://" name another machine; a local path with a colon
// has a "/" before it.
bool remote_path(std::string_view p) {
  if (p.starts_with("rsync://")) return true;
  const auto colon = p.find(':');
  return colon != std::string_view::npos && p.substr(0, colon).find('/') == std::string_view::npos;
}
std::string_view rsync_check(const Invocation& in) {
  for (const Arg& a : in.operands)
    if (a.any) return reason::kVariable;
  // A copy to another machine sends the files, or at least their names and sizes.
  if (in.operands.size() >= 2 && remote_path(in.operands.back().text)) return reason::kSends;
  if (used(in, "--write-batch --only-write-batch --read-batch --remote-option -M"))
    return reason::kOverwrites;
  if (used(in, "--list-only -n --dry-run") || in.operands.size() <= 1) return {};
  return new_file_check(in, in.operands.back());
}

constexpr Program kNetwork[] = {
    {.names = "curl", .options = kCurl, .network = true, .check = curl_check},
    {.names = "wget", .options = kWget, .network = true, .check = wget_check},
    {.names = "ping ping6", .options = kPing},
    {.names = "dig", .options = kDig, .network = true},
    {.names = "host nslookup", .options = kHost, .network = true},
    {.names = "ss netstat", .options = kNetworkList},
    {.names = "rsync", .options = kRsync, .network = true, .check = rsync_check},
    // Sessions on other machines run whatever they are given there.
    {.names = "ssh scp sftp nc ncat netcat socat telnet ftp",
     .style = Style::Raw,
     .why = reason::kSends},
};

}  // namespace

std::span<const Program> network_programs() {
  return kNetwork;
}

}  // namespace tevask::policy
