/*
 * Runs `git log` in a folder and turns its output into commit rows. The output is captured under a
 * size cap and a time limit, and is parsed only once the timeout, exit status, overflow and read
 * error checks have passed, in that order. A failing exit leads to further git commands that tell
 * a repository without commits, whose history is empty, from a real error.
 */
#include "tools/history.hpp"

#include <algorithm>

#include "base/json_record.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "host/child.hpp"
#include "host/os_error.hpp"
#include "host/process.hpp"
#include "platform/git.hpp"
#include "tools/view_program.hpp"

namespace tevask::tools {
namespace {

using json::written;
constexpr std::array<json::Field<CommitRow>, 5> kCommitFields{{
    written<&CommitRow::hash>("hash"),
    written<&CommitRow::parents>("parents"),
    written<&CommitRow::date>("date"),
    written<&CommitRow::author>("author"),
    written<&CommitRow::subject>("subject"),
}};

// A thousand commits fit many times over; more is no history git would print.
constexpr std::size_t kMaxLog = std::size_t{16} << 20;

// Runs of white space give no empty words, and empty text gives an empty list, as for the parents
// of a root commit.
std::vector<std::string> split_white_space(std::string_view text) {
  std::vector<std::string> out;
  std::size_t pos = 0, start = 0;
  bool in_word = false;
  while (pos < text.size()) {
    std::size_t at = pos;
    // `next` moves `pos` past the character, so `at` remembers where it began; a word then ends
    // before a space of several bytes, not inside it.
    bool space = text::is_white_space(utf8::next(text, pos));
    if (space && in_word) out.emplace_back(text.substr(start, at - start));
    if (!space && !in_word) start = at;
    in_word = !space;
  }
  if (in_word) out.emplace_back(text.substr(start));
  return out;
}

std::string start_failure(const host::StartFailure& f) {
  if (f.not_found) return "program not found";
  return f.code != 0 ? host::os_error(f.code) : f.description;
}

// Whether `log` ran inside a repository whose HEAD names no commit yet, asked by exit codes so
// that the answer does not depend on the language of git's messages.
bool unborn_head(const std::string& folder, const std::string& git,
                 std::chrono::milliseconds limit) {
  // A command that cannot be built or started, times out or exits with another code than 0 counts
  // as not succeeding.
  auto succeeds = [&](std::vector<std::string> args) {
    auto job =
        platform::git_command({folder, std::move(args), platform::GitAsk::Unasked, limit, git});
    if (!job) return false;
    auto out = host::run_child(*job, {.timeout = limit});
    return out && !out->timed_out && host::exit_code(out->status) == 0;
  };
  // The repository is asked for first, so that a folder outside any repository is not taken for
  // one without commits.
  return succeeds({"rev-parse", "--git-dir"}) && !succeeds({"rev-parse", "--verify", "-q", "HEAD"});
}

}  // namespace

void write(json::Writer& w, const CommitRow& r) {
  json::write_record(w, r, kCommitFields);
}

std::uint64_t effective_limit(std::optional<std::uint64_t> limit) {
  if (!limit) return kDefaultCommits;
  // A limit of 0 becomes 1, and one above `kMaxCommits` is lowered to it; a missing limit has
  // already taken the default.
  return std::clamp<std::uint64_t>(*limit, 1, kMaxCommits);
}

std::vector<CommitRow> parse_git_log_rows(std::string_view text) {
  std::vector<CommitRow> rows;
  while (!text.empty()) {
    auto eol = text.find('\n');
    auto line = text.substr(0, eol);
    // Without a final line feed the rest of the text is the last line, and removing all of it ends
    // the loop.
    text.remove_prefix(eol == text.npos ? text.size() : eol + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string_view fields[5];
    std::size_t count = 0;
    // With `|` standing for NUL, `a1|b2 c3|day|Ann|Fix` fills four fields and leaves `Fix` as the
    // subject; `b2` and `c3` become the parents. A line with fewer than four NULs is skipped.
    while (count < 4) {
      auto nul = line.find('\0');
      if (nul == line.npos) break;
      fields[count++] = line.substr(0, nul);
      line.remove_prefix(nul + 1);
    }
    if (count < 4) continue;
    fields[4] = line;  // the subject keeps any further NUL
    rows.push_back({std::string(fields[0]), split_white_space(fields[1]), std::string(fields[2]),
                    std::string(fields[3]), std::string(fields[4])});
  }
  return rows;
}

Result<std::vector<CommitRow>> commit_history(const std::string& folder,
                                              std::optional<std::uint64_t> limit,
                                              std::chrono::milliseconds time_limit,
                                              const std::string& git) {
  // The fields and their order must match what `parse_git_log_rows` expects. The subject comes
  // last because it is the one field that runs to the end of the line.
  auto job = platform::git_command({folder,
                                    {"log", "-" + std::to_string(effective_limit(limit)),
                                     "--topo-order", "--format=%h%x00%p%x00%cs%x00%an%x00%s"},
                                    platform::GitAsk::Unasked,
                                    time_limit,
                                    git});
  if (!job) {
    if (job.error().timed_out) return fail(no_answer("git", time_limit));
    return fail(start_failure(job.error()));
  }
  // With no input to read, git cannot sit waiting for an answer; output and errors get separate
  // pipes so that messages do not mix with the rows.
  auto child = host::Child::start(*job, {host::Stdio::Null, host::Stdio::Pipe, host::Stdio::Pipe},
                                  time_limit);
  if (!child) return fail(start_failure(child.error()));
  auto run = host::capture(*child, {.max_stream = kMaxLog});
  if (!run) return fail(std::move(run.error()));
  if (!run->status) return fail(no_answer("git", time_limit));
  if (host::exit_code(*run->status) != 0) {
    // git refuses to log a branch with no commit yet: that history is empty, not an error.
    if (unborn_head(folder, git, time_limit)) return std::vector<CommitRow>{};
    // `trim` returns a view, so the repaired message is kept in a variable until its text has been
    // copied.
    auto said = utf8::make_valid(run->err.bytes);
    return fail(std::string(text::trim(said)));
  }
  // An overflowing log is refused whole, since its captured part could stop in the middle of a
  // commit and would pass for the full history.
  if (run->out.overflowed) return fail("Demasiados resultados para mostrarlos aquí.");
  if (run->out.read_error) return fail(*run->out.read_error);
  return parse_git_log_rows(utf8::make_valid(run->out.bytes));
}

}  // namespace tevask::tools
