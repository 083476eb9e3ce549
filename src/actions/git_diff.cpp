/*
 * Sizes both sides of one path first and lets those sizes decide how the content is read.
 * git_diff_file checks the path, lists an untracked file directly, and otherwise turns git's raw
 * diff record into an old and a new DiffSide. Two sides of moderate size go to text_diff, where
 * git writes the diff; a larger one goes to large_diff, which previews, lists or stream-compares
 * the sides through ByteStream readers. Each question to git is a separate child process, so a
 * working file may change between its sizing and its reading. Failures travel up as sentences in
 * Result.
 */
#include "actions/git_diff.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <filesystem>
#include <optional>
#include <thread>
#include <variant>

#include "actions/compare.hpp"
#include "actions/git.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "host/child.hpp"
#include "host/dir.hpp"
#include "host/files.hpp"
#include "platform/git.hpp"

namespace tevask::actions {
namespace {

namespace fs = std::filesystem;
using json::Omit;
using json::written;

constexpr std::array<json::Field<DiffExcerpt>, 4> kExcerptFields{{
    written<&DiffExcerpt::line>("line"),
    written<&DiffExcerpt::before>("before"),
    written<&DiffExcerpt::after>("after"),
    written<&DiffExcerpt::sizes>("sizes"),
}};
constexpr std::array<json::Field<FileDiff>, 4> kFileDiffFields{{
    written<&FileDiff::text>("text"),
    written<&FileDiff::binary>("binary"),
    written<&FileDiff::truncated>("truncated"),
    written<&FileDiff::excerpts, Omit::WhenEmpty>("excerpts"),
}};

constexpr std::string_view kNotRegular = "La ruta no es un archivo normal.";
constexpr std::string_view kOutside = "La ruta no está dentro del repositorio.";
// Spells out kGitTimeLimit (120'000 ms = 120 s) in words, so both must change together.
constexpr std::string_view kTimedOut = "Git no terminó en 120 segundos y se detuvo.";
constexpr std::size_t kPiece = 8 * 1024;
constexpr std::size_t kUntrackedPiece = 32 * 1024;
// The reader takes one byte more than this, 4097, so that cut_position can see whether the text
// goes on.
constexpr std::size_t kStderrKeep = 4096;

// A side that does not exist, such as the old side of an added file. It counts as size 0 and reads
// as empty.
struct Absent {};
// The size comes from the stat; the file is opened again by path later and may have changed by
// then.
struct WorkFile {
  std::uint64_t size;
  std::string path;
};
// The target text is the content, as git stores a link. It is held after UTF-8 repair, so its size
// is that of the repaired text.
struct Link {
  std::string target;
};
// `delta` tells whether git stores the object as a difference from another one. Git has to rebuild
// such an object before giving it out, while one stored whole can be streamed.
struct Blob {
  std::string id;
  std::uint64_t size;
  bool delta;
};
using DiffSide = std::variant<Absent, WorkFile, Link, Blob>;

// An absent side and an empty file both give 0, and large_diff relies on this to treat either as a
// one-sided change.
std::uint64_t size_of(const DiffSide& side) {
  if (const auto* f = std::get_if<WorkFile>(&side)) return f->size;
  if (const auto* l = std::get_if<Link>(&side)) return l->target.size();
  if (const auto* b = std::get_if<Blob>(&side)) return b->size;
  return 0;
}

// Both conditions count: a 3 MiB blob stored as a delta is true, the same blob stored whole is
// false, and so is a 1 MiB delta.
bool large_delta(const DiffSide& side) {
  const auto* b = std::get_if<Blob>(&side);
  return b != nullptr && b->delta && b->size > kLargeSide;
}

std::string trimmed_text(std::string_view bytes) {
  return std::string(text::trim(utf8::make_valid(bytes)));
}

// The settings every git command of the diff shares: the guards of every git call, literal
// paths, and only the message language fixed.
Result<host::ChildSpec> git_command(const std::string& root, std::vector<std::string> args) {
  // A global option of git, so it has to stand before the subcommand. With it a file really named
  // "*.c" matches itself and not every C file.
  args.insert(args.begin(), "--literal-pathspecs");
  auto job =
      platform::git_command({root, std::move(args), platform::GitAsk::Unasked, kGitTimeLimit});
  if (!job) return fail(job.error().description);
  // Fixed to English because marks_binary compares git's words and git's error text is passed on
  // to the caller.
  job->env.emplace_back("LC_ALL", "C");
  job->env.emplace_back("LANGUAGE", "C");
  return std::move(*job);
}

// Takes the Result of git_command unopened, so callers can nest the two calls and a failed build
// comes out as a failed start. The limit holds for each child separately: a diff that runs several
// gits can last longer than 120 seconds in total.
Result<host::Child> start(const Result<host::ChildSpec>& job, host::ChildStreams streams) {
  if (!job) return fail(job.error());
  auto child = host::Child::start(*job, streams, kGitTimeLimit);
  if (!child) return fail(child.error().description);
  return std::move(*child);
}

// Git's standard output, or its trimmed standard error when it exits with another code than 0.
Result<std::string> run_git_literal(const std::string& root, std::vector<std::string> args) {
  // Works for "git diff" too, since without --exit-code git exits with 0 whether or not it finds
  // differences.
  auto child = start(git_command(root, std::move(args)), {});
  if (!child) return fail(child.error());
  auto out = host::collect(*child);
  if (!out) return fail(out.error());
  // Tested before the exit code, so that a git stopped at the limit is reported as such and not by
  // whatever it left on standard error.
  if (out->timed_out) return fail(std::string(kTimedOut));
  if (host::exit_code(out->status) != 0) return fail(trimmed_text(out->err));
  return std::move(out->out);
}

// Options go before the "--" and the path after it, so a path like "-x" is not read as an option:
// {"diff"} staged becomes diff --cached -- -x.
std::vector<std::string> with_cached(std::vector<std::string> head, bool staged,
                                     const std::string& path) {
  if (staged) head.emplace_back("--cached");
  head.emplace_back("--");
  head.push_back(path);
  return head;
}

// Runs of white space count as one separator and give no empty fields; an invalid byte counts as
// part of a field. The views point into `s`, whose buffer must outlive them.
std::vector<std::string_view> split_white(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t pos = 0, start = std::string_view::npos;
  while (pos < s.size()) {
    // Kept before utf8::next moves `pos` past the character, since a field has to end where the
    // space begins.
    std::size_t at = pos;
    char32_t c = utf8::next(s, pos);
    bool space = c != utf8::kInvalidByte && text::is_white_space(c);
    if (space && start != s.npos) {
      out.push_back(s.substr(start, at - start));
      start = s.npos;
    } else if (!space && start == s.npos) {
      start = at;
    }
  }
  if (start != s.npos) out.push_back(s.substr(start));
  return out;
}

// Empty pieces are kept: "a\0b\0" gives "a", "b" and "", and empty input gives one empty piece.
// Callers therefore check positions and sizes before use.
std::vector<std::string_view> split_nul(std::string_view s) {
  std::vector<std::string_view> out;
  while (true) {
    auto nul = s.find('\0');
    out.push_back(s.substr(0, nul));
    if (nul == s.npos) return out;
    s.remove_prefix(nul + 1);
  }
}

// Refuses what could make the joined path leave the repository: checked on the text, then on
// the folders the path runs through, since one of them may be a link to elsewhere.
Result<void> check_inside(const std::string& root, const std::string& path) {
  if (path.empty() || path.starts_with('/') || path.find('\0') != path.npos)
    return fail(std::string(kOutside));
  // Whole components are compared, so a name such as "a..b" passes while "a/../b" is refused.
  for (const auto& part : fs::path(path))
    if (part == "..") return fail(std::string(kOutside));
  std::error_code ec;
  auto real_root = fs::canonical(root, ec);
  if (ec) return fail(ec.message());
  // Only the parent is resolved. The last component may itself be a link, whose target text is
  // then the content to compare.
  fs::path folder = (fs::path(root) / path).parent_path();
  // Climbs to the nearest folder that resolves: for a/b/c.txt with b deleted, b fails and a is
  // tested instead.
  while (true) {
    auto real = fs::canonical(folder, ec);
    if (!ec) {
      // The root is a prefix exactly when its iterator reaches the end. Comparing components and
      // not characters keeps /work/repo2 from passing as inside /work/repo.
      auto [r, f] = std::mismatch(real_root.begin(), real_root.end(), real.begin(), real.end());
      if (r != real_root.end()) return fail(std::string(kOutside));
      return {};
    }
    // A folder that is gone holds nothing to read; what is left of the path above it decides.
    if (folder == fs::path(root) || !folder.has_relative_path()) return {};
    folder = folder.parent_path();
  }
}

Result<DiffSide> stat_worktree_side(const std::string& full) {
  // Describes the link itself and not what it points to, which is what makes the Link branch below
  // reachable.
  auto st = host::stat_path(full, host::Links::Refuse);
  if (!st) return fail(st.error().message());
  if (st->type == host::EntryType::Link) {
    auto target = host::read_link(full);
    if (!target) return fail(target.error().message());
    return Link{utf8::make_valid(*target)};
  }
  // Only regular files are ever opened: a FIFO would block the read, a device never end.
  if (st->type != host::EntryType::File) return fail(std::string(kNotRegular));
  return WorkFile{st->size, full};
}

// Asks git for one object's size and storage form. A missing side has an id of zeros in the raw
// diff and needs no git run.
Result<DiffSide> object_size(const std::string& root, std::string_view id) {
  if (id.find_first_not_of('0') == id.npos) return DiffSide{Absent{}};
  auto child = start(git_command(root, {"cat-file", "--batch-check=%(objectsize) %(deltabase)"}),
                     {host::Stdio::Pipe, host::Stdio::Pipe, host::Stdio::Pipe});
  if (!child) return fail(child.error());
  auto written_id = child->write_input(std::string(id) + "\n");
  // Closing the input tells cat-file that no more ids follow. Without it git would keep waiting
  // and collect would last until the time limit.
  child->in().reset();
  auto out = host::collect(*child);
  // A failed write is reported only after collect, so the child has been dealt with on this path
  // too.
  if (!written_id) return fail(written_id.error());
  if (!out) return fail(out.error());
  if (out->timed_out) return fail(std::string(kTimedOut));
  if (host::exit_code(out->status) != 0) return fail(trimmed_text(out->err));
  if (!utf8::is_valid(out->out)) return fail("La salida de Git no es UTF-8 válido.");
  auto line = text::trim(out->out);
  auto space = line.find(' ');
  // The expected answer is "3145728 0000…", size then delta base. For an unknown object git prints
  // the id and "missing", so the id lands in `number` and its letters fail the check below.
  if (space == line.npos) return fail("Faltan los datos del objeto de Git.");
  auto number = line.substr(0, space);
  std::uint64_t size = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), size);
  if (number.empty() || ec != std::errc() || end != number.data() + number.size())
    return fail(fmt::format("«{}» no es un tamaño válido.", number));
  // A base of zeros means the object is stored whole; any other digit in it marks a delta.
  bool delta = line.substr(space + 1).find_first_not_of('0') != std::string_view::npos;
  return Blob{std::string(id), size, delta};
}

// Reads records of the form "mode id stage, tab, path" and returns the id at stage 2, our side of
// a conflict. Cutting at the tab keeps spaces in the path from adding fields. None is found when
// our side deleted the file.
std::optional<std::string> ours_stage_object(std::string_view entries) {
  for (auto record : split_nul(entries)) {
    auto fields = split_white(record.substr(0, record.find('\t')));
    if (fields.size() >= 3 && fields[2] == "2") return std::string(fields[1]);
  }
  return std::nullopt;
}

// A file of the working tree, never a link followed at its last step and never anything but
// a regular file.
class FileStream final : public ByteStream {
 public:
  explicit FileStream(host::Fd fd) : fd_(std::move(fd)) {}
  Result<std::size_t> read(std::span<char> into) override {
    return host::read_some(fd_.get(), into);
  }

 private:
  host::Fd fd_;
};

class OwnedText final : public ByteStream {
 public:
  explicit OwnedText(std::string text) : text_(std::move(text)), stream_(text_) {}
  Result<std::size_t> read(std::span<char> into) override { return stream_.read(into); }

 private:
  // Has to be declared before stream_, which is constructed from it.
  std::string text_;
  TextStream stream_;
};

// The content of a blob straight from git. Git is waited for at the end of the data, so a
// failure of git is a failed read; dropped earlier, the child is killed first.
class GitObjectReader final : public ByteStream {
 public:
  explicit GitObjectReader(host::Child child) : child_(std::move(child)) {}
  Result<std::size_t> read(std::span<char> into) override {
    if (collected_) return 0;
    auto got = host::read_some(child_.out().get(), into);
    // A read of 0 bytes into an empty span says nothing about the end of the data, so git is not
    // waited for then.
    if (!got || *got > 0 || into.empty()) return got;
    auto code = host::exit_code(child_.wait());
    // Set before the exit code is judged, so the child is waited for once. After a failure later
    // reads return 0, hence a caller must stop at the first error.
    collected_ = true;
    if (code != 0) return fail(fmt::format("Git no pudo leer el objeto ({}).", code));
    return 0;
  }

 private:
  host::Child child_;
  bool collected_ = false;
};

Result<std::unique_ptr<ByteStream>> open_side_reader(const DiffSide& side,
                                                     const std::string& root) {
  if (const auto* f = std::get_if<WorkFile>(&side)) {
    // The open itself never waits on a FIFO swapped in since the stat.
    auto owned = host::open_for_reading(f->path);
    if (!owned) return fail(owned.error().message());
    // The path may name something else than at the stat, so the type is checked again on the
    // descriptor that will really be read.
    auto st = host::stat_fd(*owned);
    if (!st) return fail(st.error().message());
    if (st->type != host::EntryType::File) return fail(std::string(kNotRegular));
    return std::unique_ptr<ByteStream>(std::make_unique<FileStream>(std::move(*owned)));
  }
  if (const auto* l = std::get_if<Link>(&side))
    return std::unique_ptr<ByteStream>(std::make_unique<OwnedText>(l->target));
  if (const auto* b = std::get_if<Blob>(&side)) {
    // The lowered threshold lets git stream whole-stored blobs above 1 MiB instead of loading
    // them. Standard error goes to Null because nobody reads it here and a full pipe would stall
    // git.
    auto child =
        start(git_command(root, {"-c", "core.bigFileThreshold=1m", "cat-file", "blob", b->id}),
              {host::Stdio::Null, host::Stdio::Pipe, host::Stdio::Null});
    if (!child) return fail(child.error());
    return std::unique_ptr<ByteStream>(std::make_unique<GitObjectReader>(std::move(*child)));
  }
  return std::unique_ptr<ByteStream>(std::make_unique<OwnedText>(std::string()));
}

bool has_nul(std::string_view s) {
  return s.find('\0') != s.npos;
}

FileDiff binary() {
  return FileDiff{"", true, false, std::nullopt};
}

// Lists a whole side with `sign` before each line. With `scan_to_end` the rest of the stream is
// searched for a NUL as well; otherwise the first kDiffBytes + 1 bytes alone decide whether it is
// binary.
Result<FileDiff> one_sided_diff(ByteStream& stream, char sign, bool scan_to_end) {
  auto head = read_up_to(stream, kDiffBytes + 1);
  if (!head) return fail(head.error());
  if (has_nul(*head)) return binary();
  // A shorter head means the stream has already ended. The rest passes through one 32 KiB buffer,
  // so memory stays bounded for a file of any length.
  if (scan_to_end && head->size() == kDiffBytes + 1) {
    std::string piece(kUntrackedPiece, '\0');
    while (true) {
      auto got = stream.read(piece);
      if (!got) return fail(got.error());
      if (*got == 0) break;
      if (has_nul(std::string_view(piece).substr(0, *got))) return binary();
    }
  }
  auto cut = std::min(head->size(), cut_position(*head, kDiffLines, kDiffBytes));
  auto shown = utf8::make_valid(std::string_view(*head).substr(0, cut));
  FileDiff diff{"", false, cut < head->size(), std::nullopt};
  std::string_view rest = shown;
  bool first = true;
  // Lines are joined by newlines with none at the end: "a\r\nb" with '+' becomes "+a\n+b". A final
  // line without a newline keeps its '\r', since that is not part of a line ending.
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    auto line = rest.substr(0, nl);
    if (nl != rest.npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!first) diff.text += '\n';
    diff.text += sign;
    diff.text += line;
    first = false;
    if (nl == rest.npos) break;
    rest.remove_prefix(nl + 1);
  }
  return diff;
}

// An empty optional means the preview was skipped because the blob is a large delta; an absent
// side gives an empty string instead.
Result<std::optional<std::string>> preview_side(const DiffSide& side, const std::string& root) {
  if (large_delta(side)) return std::optional<std::string>();
  auto stream = open_side_reader(side, root);
  if (!stream) return fail(stream.error());
  auto excerpt = read_excerpt(**stream);
  if (!excerpt) return fail(excerpt.error());
  return std::optional(std::move(*excerpt));
}

// Keeps what `read_capped_stderr` is allowed to keep of git's error output while the rest is
// read and dropped, so git can never block on a full pipe.
Result<std::string> read_capped_stderr(host::Fd& pipe) {
  std::string kept;
  std::array<char, kPiece> buf;
  while (kept.size() < kStderrKeep + 1) {
    auto got = host::read_some(
        pipe.get(),
        std::span<char>(buf.data(), std::min(buf.size(), kStderrKeep + 1 - kept.size())));
    if (!got) return fail(got.error());
    if (*got == 0) break;
    kept.append(buf.data(), *got);
  }
  kept.resize(std::min(kept.size(), cut_position(kept, 32, kStderrKeep)));
  while (true) {
    auto got = host::read_some(pipe.get(), buf);
    if (!got) return fail(got.error());
    if (*got == 0) break;
  }
  pipe.reset();
  return kept;
}

// Looks for git's own "Binary files … differ" line. Content lines of a diff start with a space,
// '+' or '-', so the same words inside a file do not match.
bool marks_binary(std::string_view shown) {
  while (!shown.empty()) {
    auto nl = shown.find('\n');
    auto line = shown.substr(0, nl);
    if (nl != shown.npos && line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with("Binary files ") && line.ends_with(" differ")) return true;
    if (nl == shown.npos) break;
    shown.remove_prefix(nl + 1);
  }
  return false;
}

Result<FileDiff> text_diff(const std::string& root, const std::string& path, bool staged) {
  // External diff programs and text converters are switched off, so the output is git's own format
  // whatever the configuration says.
  auto child = start(git_command(root, with_cached({"diff", "--no-color", "--no-ext-diff",
                                                    "--no-textconv", "--submodule=short"},
                                                   staged, path)),
                     {});
  if (!child) return fail(child.error());

  // Both pipes drain at once: git may fill either one first.
  std::optional<Result<std::string>> err_result;
  std::thread err_reader;
  try {
    err_reader = std::thread([&] { err_result = read_capped_stderr(child->err()); });
  } catch (const std::system_error& e) {
    // No reader thread exists here, so returning needs no join, but git is already running and has
    // to be stopped.
    child->kill();
    return fail(e.what());
  }

  std::string kept;
  std::optional<std::string> read_failure;
  std::array<char, kPiece> buf;
  while (true) {
    // Past the kept bytes the output is read on in whole pieces and dropped.
    auto room = kDiffBytes + 1 - std::min(kDiffBytes + 1, kept.size());
    // With 204'800 bytes kept, room is 1 and one more byte is read to reveal truncation; with
    // 204'801 it is 0 and whole 8 KiB pieces are dropped.
    auto want = room > 0 ? std::min(room, buf.size()) : buf.size();
    auto got = host::read_some(child->out().get(), std::span<char>(buf.data(), want));
    if (!got) {
      read_failure = got.error();
      // Git would wait on a pipe nobody reads any more.
      child->kill();
      // Leaves the loop instead of returning: destroying a thread that has not been joined would
      // end the program.
      break;
    }
    if (*got == 0) break;
    if (room > 0) kept.append(buf.data(), *got);
  }
  auto cut = std::min(kept.size(), cut_position(kept, kDiffLines, kDiffBytes));
  bool truncated = cut < kept.size();

  // err_result belongs to the reader thread until this join, so it must not be read earlier.
  err_reader.join();
  child->out().reset();
  auto status = child->wait();
  // The order picks the cause over its effects: after a failed read git was killed, and its exit
  // code would hide the real reason.
  if (read_failure) return fail(*read_failure);
  if (!err_result) return fail("No se pudo leer el error de Git.");
  if (!*err_result) return fail(err_result->error());
  if (child->timed_out()) return fail(std::string(kTimedOut));
  if (host::exit_code(status) != 0) return fail(trimmed_text(**err_result));

  auto shown = utf8::make_valid(std::string_view(kept).substr(0, cut));
  if (marks_binary(shown)) return binary();
  return FileDiff{std::move(shown), false, truncated, std::nullopt};
}

// Tells whether line endings must be normalized before comparing. `attrs` holds triples of path,
// name and value for diff, text and eol, so the values sit at 2, 5 and 8. The text attribute
// decides first, then eol, then core.autocrlf.
Result<bool> decide_normalize(const std::string& root, const std::vector<std::string_view>& attrs,
                              bool staged) {
  // Staged sides both come from git's objects, already in stored form.
  if (staged) return false;
  auto value = [&](std::size_t i) { return i < attrs.size() ? attrs[i] : std::string_view(); };
  auto text_attr = value(5), eol = value(8);
  if (text_attr == "set" || text_attr == "auto") return true;
  if (text_attr == "unset") return false;
  if (eol == "crlf" || eol == "lf") return true;
  // The exit code is left unread: for an unset key git exits with 1 and prints nothing, which ends
  // as false.
  auto child = start(git_command(root, {"config", "--get", "core.autocrlf"}), {});
  if (!child) return fail(child.error());
  auto out = host::collect(*child);
  if (!out) return fail(out.error());
  std::string_view v = out->out;
  auto ascii_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!v.empty() && ascii_space(v.front())) v.remove_prefix(1);
  while (!v.empty() && ascii_space(v.back())) v.remove_suffix(1);
  return v == "input" || v == "true";
}

Result<FileDiff> large_diff(const std::string& root, const std::string& path, bool staged,
                            const DiffSide& old_side, const DiffSide& new_side) {
  std::vector<std::string> attr_args{"check-attr", "-z"};
  if (staged) attr_args.emplace_back("--cached");
  attr_args.insert(attr_args.end(), {"diff", "text", "eol", "--", path});
  auto attr_out = run_git_literal(root, std::move(attr_args));
  if (!attr_out) return fail(attr_out.error());
  auto attrs = split_nul(*attr_out);
  // A path marked "-diff" in the attributes is shown as binary without reading either side.
  if (attrs.size() >= 3 && attrs[2] == "unset") return binary();

  std::vector<std::uint64_t> sizes{size_of(old_side), size_of(new_side)};
  // One large delta is enough to give up the comparison. The result then carries the sizes and the
  // beginnings that are cheap to read, with no line number.
  if (large_delta(old_side) || large_delta(new_side)) {
    auto before = preview_side(old_side, root);
    if (!before) return fail(before.error());
    auto after = preview_side(new_side, root);
    if (!after) return fail(after.error());
    if ((*before && has_nul(**before)) || (*after && has_nul(**after))) return binary();
    auto decoded = [](const std::optional<std::string>& s) {
      return s ? std::optional(utf8::make_valid(*s)) : std::nullopt;
    };
    return FileDiff{"", false, true,
                    DiffExcerpt{std::nullopt, decoded(*before), decoded(*after), std::move(sizes)}};
  }
  // Both sizes cannot be 0, since one side exceeded kLargeSide to get here. An empty old side
  // makes everything an addition, and the mirrored case below a removal.
  if (sizes[0] == 0) {
    auto stream = open_side_reader(new_side, root);
    if (!stream) return fail(stream.error());
    return one_sided_diff(**stream, '+', false);
  }
  if (sizes[1] == 0) {
    auto stream = open_side_reader(old_side, root);
    if (!stream) return fail(stream.error());
    return one_sided_diff(**stream, '-', false);
  }
  auto normalize = decide_normalize(root, attrs, staged);
  if (!normalize) return fail(normalize.error());
  auto old_stream = open_side_reader(old_side, root);
  if (!old_stream) return fail(old_stream.error());
  auto new_stream = open_side_reader(new_side, root);
  if (!new_stream) return fail(new_stream.error());
  auto compared = compare_large_sides(**old_stream, **new_stream, *normalize);
  // The blob streams' gits that are still running are stopped here, not at the end of the call.
  old_stream->reset();
  new_stream->reset();
  if (!compared) return fail(compared.error());
  if (std::holds_alternative<StreamBinary>(*compared)) return binary();
  // Equal content can still mean a changed mode, which --summary prints as "mode change 100644 =>
  // 100755"; without one the text is empty.
  if (std::holds_alternative<StreamEqual>(*compared)) {
    auto summary = run_git_literal(
        root, with_cached({"diff", "--summary", "--no-renames", "--no-ext-diff", "--no-textconv"},
                          staged, path));
    if (!summary) return fail(summary.error());
    return FileDiff{utf8::make_valid(*summary), false, false, std::nullopt};
  }
  auto& first = std::get<FirstDifference>(*compared);
  return FileDiff{
      "", false, true,
      DiffExcerpt{first.line, std::move(first.before), std::move(first.after), std::move(sizes)}};
}

}  // namespace

void write(json::Writer& w, const DiffExcerpt& e) {
  json::write_record(w, e, kExcerptFields);
}
void write(json::Writer& w, const FileDiff& d) {
  json::write_record(w, d, kFileDiffFields);
}

Result<FileDiff> git_diff_file(const std::string& repo_root, const std::string& path, bool staged,
                               bool untracked) {
  if (auto inside = check_inside(repo_root, path); !inside) return fail(inside.error());
  auto full = (fs::path(repo_root) / path).string();

  if (untracked) {
    auto side = stat_worktree_side(full);
    if (!side) return fail(side.error());
    auto stream = open_side_reader(*side, repo_root);
    if (!stream) return fail(stream.error());
    return one_sided_diff(**stream, '+', true);
  }

  auto raw = run_git_literal(repo_root, with_cached({"diff", "--raw", "--no-abbrev", "--no-renames",
                                                     "-z", "--no-ext-diff", "--no-textconv"},
                                                    staged, path));
  if (!raw) return fail(raw.error());
  // The fields are views into *raw, which therefore has to stay alive and unchanged until the end
  // of the function.
  std::optional<std::vector<std::string_view>> taken;
  bool unmerged = false;
  std::string_view rest = *raw;
  // With -z each entry is a header and a path, both ended by NUL, as in ":100644 100644 old new
  // M\0file\0". Both are consumed on each pass to stay in step.
  while (true) {
    auto nul = rest.find('\0');
    if (nul == rest.npos) break;
    auto header = rest.substr(0, nul);
    rest.remove_prefix(nul + 1);
    auto path_end = rest.find('\0');
    rest.remove_prefix(path_end == rest.npos ? rest.size() : path_end + 1);
    if (!utf8::is_valid(header)) return fail("La salida de Git no es UTF-8 válido.");
    auto fields = split_white(header);
    if (fields.size() != 5) continue;
    // A conflict entry has no pair of contents to size, so it is only noted and a later ordinary
    // entry for the path is looked for.
    if (fields[4] == "U") {
      unmerged = true;
      continue;
    }
    // Mode 160000 is a submodule, whose id names a commit and not a blob of file content. The
    // first field still carries the record's leading colon.
    if (fields[0] == ":160000" || fields[1] == "160000") continue;
    taken = std::move(fields);
    break;
  }
  // Reached for no change, a bare conflict or a submodule; git words these itself, and text_diff
  // bounds the output.
  if (!taken) return text_diff(repo_root, path, staged);
  const auto& fields = *taken;

  Result<DiffSide> old_side = DiffSide{Absent{}};
  if (unmerged) {
    auto entries = run_git_literal(repo_root, {"ls-files", "-u", "-z", "--", path});
    if (!entries) return fail(entries.error());
    // Without a stage 2 entry old_side stays Absent.
    if (auto ours = ours_stage_object(*entries)) old_side = object_size(repo_root, *ours);
  } else {
    old_side = object_size(repo_root, fields[2]);
  }
  if (!old_side) return fail(old_side.error());
  // A new mode of 000000 is a deletion, whose zero id becomes Absent. For an existing unstaged
  // file the content is in no object yet, so the working tree is measured.
  auto new_side = staged || fields[1] == "000000" ? object_size(repo_root, fields[3])
                                                  : stat_worktree_side(full);
  if (!new_side) return fail(new_side.error());

  // The larger side decides: 2'097'152 bytes still go to git, one byte more goes to large_diff,
  // even when the other side is tiny.
  if (std::max(size_of(*old_side), size_of(*new_side)) <= kLargeSide)
    return text_diff(repo_root, path, staged);
  return large_diff(repo_root, path, staged, *old_side, *new_side);
}

}  // namespace tevask::actions
