// Archives and compressors: listing and writing to the output are harmless; extracting,
// replacing a file by its compressed form, or handing data to a program are not.
#include <string>
#include <vector>

#include "policy/programs/grammar.hpp"

namespace tevask::policy {
namespace {

constexpr auto V = Arity::Value;
constexpr auto A = Arity::Attached;

constexpr Option kTar[] = {
    {"-t --list -c --create -x --extract --get -O --to-stdout -v --verbose -z --gzip --gunzip "
     "--ungzip -j --bzip2 -J --xz --lzma --lzip --lzop --zstd -a --auto-compress -p "
     "--preserve-permissions --same-permissions -k --keep-old-files --skip-old-files -h "
     "--dereference -P --absolute-names --numeric-owner --no-same-owner --no-same-permissions "
     "-S --sparse -W --verify --totals -w --interactive --confirmation --wildcards "
     "--no-wildcards --anchored --no-anchored --ignore-case --no-ignore-case --exclude-vcs "
     "--exclude-vcs-ignores --exclude-backups --exclude-caches --show-transformed-names -m "
     "--touch -o --no-recursion --recursion --full-time --utc -l --check-links --one-file-system "
     "--null --no-null -i --ignore-zeros --ignore-failed-read -s --preserve-order "
     "--same-order --keep-newer-files --no-overwrite-dir --warning --quiet"},
    {"-f --file -C --directory --exclude -X --exclude-from -T --files-from --strip-components "
     "--transform --xform --owner --group --mode --mtime --format -H -b --blocking-factor "
     "--record-size --sort --label -V -N --newer --after-date --newer-mtime --occurrence",
     V},
    {"--exclude-tag --exclude-tag-all --exclude-tag-under", V},
    {"-I --use-compress-program --to-command --checkpoint-action --info-script -F "
     "--new-volume-script --rsh-command --rmt-command",
     V, Kind::Program},
    {"--checkpoint", A},
    {"-r --append -u --update -A --catenate --concatenate --delete --remove-files "
     "--overwrite --recursive-unlink --unlink-first -U --overwrite-dir",
     Arity::None, Kind::Delicate, reason::kOverwrites},
};
// Listing, and extracting to the output, are reads; creating writes its archive, which must
// be new; extracting onto the folder may overwrite any file the archive names.
std::string_view tar_mode_check(const Invocation& in) {
  // "host:file" is an archive on another machine, reached through a remote shell.
  if (const Arg* file = value_of(in, "-f --file")) {
    if (file->any) return reason::kVariable;
    const auto colon = file->text.find(':');
    if (colon != std::string_view::npos &&
        file->text.substr(0, colon).find('/') == std::string_view::npos)
      return reason::kSends;
  }
  const bool create = used(in, "-c --create");
  const bool extract = used(in, "-x --extract --get");
  if (create && extract) return reason::kOverwrites;
  if (extract) return used(in, "-O --to-stdout") ? std::string_view{} : reason::kOverwrites;
  if (create) {
    const Arg* file = value_of(in, "-f --file");
    if (file && file->text != "-")
      if (auto why = new_file_check(in, *file); !why.empty()) return why;
    // The archive holds every file below what it takes, which "tar -xO" prints later; names
    // read from a file are not known.
    if (used(in, "-T --files-from")) return reason::kVariable;
    const Arg* from = value_of(in, "-C --directory");
    if (from && from->any) return reason::kVariable;
    const bool links = used(in, "-h --dereference");
    for (const Arg& a : in.operands) {
      if (a.any || !from) {
        if (auto why = tree_check(in, a, true, links); !why.empty()) return why;
        continue;
      }
      const std::string joined = std::string(from->text) + "/" + std::string(a.text);
      if (auto why = tree_check(in, {joined}, true, links); !why.empty()) return why;
    }
  }
  return {};
}
constexpr Program kTarGnu{.names = "tar", .options = kTar, .check = tar_mode_check};
// The old form gives its options as a first word without a dash ("tar xzf a.tgz"), each
// value-taking letter taking the next word in turn: read as a cluster only when one letter
// at most takes a value, and it comes last.
std::string_view tar_check(const Invocation& in) {
  std::vector<Arg> words(in.words.begin(), in.words.end());
  if (!words.empty() && !words[0].any && !words[0].text.empty() &&
      !words[0].text.starts_with('-')) {
    const std::string_view first = words[0].text;
    constexpr std::string_view kValueLetters = "fCXTbHVNIgKLF";
    for (std::size_t k = 0; k + 1 < first.size(); ++k)
      if (kValueLetters.find(first[k]) != std::string_view::npos) return reason::kUnknownOption;
    static thread_local std::string dashed;
    dashed = "-" + std::string(first);
    words[0].text = dashed;
  }
  return judge_as(kTarGnu, words, in);
}

constexpr Option kZip[] = {
    {"-r --recurse-paths -q --quiet -v --verbose -j --junk-paths -0 -1 -2 -3 -4 -5 -6 -7 -8 -9 "
     "-D --no-dir-entries -X --no-extra -y --symlinks -l --to-crlf -ll --from-crlf -e --encrypt "
     "-o --latest-time -S --system-hidden -@ --names-stdin -T --test -R --recurse-patterns -J "
     "--junk-sfx -A --adjust-sfx -z --archive-comment -k --DOS-names"},
    {"-x --exclude -i --include -n --suffixes -P --password -t --from-date -tt --before-date -b "
     "--temp-path -Z --compression-method -s --split-size",
     V},
    {"-TT --unzip-command", V, Kind::Program},
    {"-m --move -d --delete -u --update -f --freshen -F --fix -FF --fixfix -g --grow -U "
     "--copy-entries -O --output-file",
     Arity::None, Kind::Delicate, reason::kOverwrites},
};
// The first operand is the archive, which must be new.
std::string_view zip_check(const Invocation& in) {
  if (in.operands.empty()) return {};
  return new_file_check(in, in.operands.front());
}
constexpr Option kUnzip[] = {
    {"-l -v -t -z -Z -p -c -q -qq -C -L -j -a -aa -b -M -U -UU -X -K -V -W -D -DD"},
    {"-x -P -O -I", V},
    {"-d", V, Kind::Writes},
    {"-o -f -u -n -B", Arity::None, Kind::Delicate, reason::kOverwrites},
};
std::string_view unzip_check(const Invocation& in) {
  if (used(in, "-l -v -t -z -Z -p -c")) return {};
  return used(in, "-d") ? std::string_view{} : reason::kOverwrites;
}

// A compressor replaces each file by its compressed form unless it writes to the output,
// keeps the file, lists or tests.
constexpr Option kCompress[] = {
    {"-c --stdout --to-stdout -k --keep -l --list -t --test -d --decompress --uncompress -z "
     "--compress -v --verbose -q --quiet -n --no-name -N --name -r --recursive -1 -2 -3 -4 -5 -6 "
     "-7 -8 -9 --fast --best -e --extreme -T --threads -M --memlimit -F --format -C --check "
     "--rsyncable -s --small --no-sparse --long --ultra"},
    {"-S --suffix -b --blocksize", V},
    {"-f --force", Arity::None, Kind::Delicate, reason::kOverwrites},
    {"--rm", Arity::None, Kind::Delicate, reason::kDeletes},
};
std::string_view compress_check(const Invocation& in) {
  if (used(in, "-c --stdout --to-stdout -k --keep -l --list -t --test")) return {};
  if (in.operands.empty()) return {};  // from the input to the output
  return reason::kOverwrites;
}
constexpr Program kSevenZip[] = {{.names = "l t i h"}};

constexpr Program kArchives[] = {
    {.names = "tar", .style = Style::Raw, .check = tar_check},
    // zip reads each option word whole ("-TT" is not "-T -T").
    {.names = "zip", .style = Style::Single, .options = kZip, .check = zip_check},
    {.names = "unzip", .style = Style::Single, .options = kUnzip, .check = unzip_check},
    {.names = "gzip gunzip bzip2 bunzip2 xz unxz lzma unlzma zstd unzstd lz4 pigz",
     .options = kCompress,
     .check = compress_check},
    {.names = "zcat bzcat xzcat zstdcat zless zmore", .options = kCompress},
    {.names = "7z 7za 7zr", .operands = Operands::Subcommand, .subcommands = kSevenZip},
};

}  // namespace

std::span<const Program> archive_programs() {
  return kArchives;
}

}  // namespace tevask::policy
