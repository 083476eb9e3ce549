/*
 * Gathers the summary of a folder from marker files, the repository around it and one run of git's
 * status. The upward search for the git directory decides whether git is run at all, and the
 * branch is read straight from HEAD, so it is still known when the status fails or times out. The
 * parsers of HEAD and of the status header work on plain text and touch no files. Failures leave
 * fields at their defaults instead of raising errors.
 */
#include "project/folder_info.hpp"

#include <charconv>
#include <system_error>

#include "base/json_record.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "host/file_probe.hpp"
#include "host/files.hpp"
#include "host/process.hpp"
#include "platform/folders.hpp"
#include "platform/git.hpp"
#include "platform/programs.hpp"

namespace tevask::project {
namespace {

namespace fs = std::filesystem;
using json::Presence;

// The order here is the order of the keys written. A new member of FolderInfo does not reach the
// JSON until it has an entry here, and the array's size must grow with it.
constexpr std::array<json::Field<FolderInfo>, 8> kFields{{
    json::written<&FolderInfo::canonical_path>("canonicalPath"),
    json::written<&FolderInfo::exists>("exists"),
    json::written<&FolderInfo::git>("git"),
    json::written<&FolderInfo::branch>("branch"),
    json::written<&FolderInfo::kinds>("kinds"),
    json::written<&FolderInfo::changes>("changes"),
    json::written<&FolderInfo::ahead>("ahead"),
    json::written<&FolderInfo::behind>("behind"),
}};

bool is_file(const fs::path& p) {
  return host::is_regular_file(p.string());
}

bool is_dir(const fs::path& p) {
  return host::is_directory(p.string());
}

// The text of a small file when it is readable UTF-8.
std::optional<std::string> read_text(const fs::path& p) {
  auto read = host::read_file(p);
  if (!read || !*read || !utf8::is_valid(**read)) return std::nullopt;
  return std::move(**read);
}

// The target of a ".git" file ("gitdir: <path>"), when it names an existing folder.
std::optional<fs::path> gitdir_target(const fs::path& dot_git) {
  auto content = read_text(dot_git);
  if (!content) return std::nullopt;
  auto text = text::trim(*content);
  if (text.size() <= 6 || !text.starts_with("gitdir:")) return std::nullopt;
  fs::path target(std::string(text::trim(text.substr(7))));
  // A relative target counts from the folder holding the `.git` file, not from the process's
  // working folder: `/repo/lib/.git` naming `../.git/modules/lib` leads to
  // `/repo/lib/../.git/modules/lib`.
  if (!target.is_absolute()) target = dot_git.parent_path() / target;
  if (!is_dir(target)) return std::nullopt;
  return target;
}

// Zeros also stand for a status that could not be had, so they do not prove that the repository
// has no changes.
struct StatusCounts {
  std::uint32_t changes = 0, ahead = 0, behind = 0;
};

StatusCounts status_counts(const std::string& folder, std::chrono::milliseconds limit) {
  auto job = platform::git_command(
      {folder, {"status", "--porcelain=v1", "-b"}, platform::GitAsk::Unasked, limit});
  if (!job) return {};
  // header_count searches for the English words "ahead" and "behind", so git must not translate
  // its output.
  job->env.insert(job->env.end(), {{"LC_ALL", "C"}, {"LANGUAGE", "C"}});
  auto out = host::run_child(*job, {.timeout = limit});
  if (!out || out->timed_out || host::exit_code(out->status) != 0) return {};

  auto text = utf8::make_valid(out->out);
  std::string_view rest = text;
  StatusCounts counts;
  bool header = true;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    auto line = rest.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (header) {
      counts.ahead = header_count(line, "ahead ");
      counts.behind = header_count(line, "behind ");
      header = false;
    } else if (!text::trim(line).empty() && counts.changes < UINT32_MAX) {
      ++counts.changes;
    }
    if (nl == rest.npos) break;
    rest.remove_prefix(nl + 1);
  }
  return counts;
}

}  // namespace

void write(json::Writer& w, const FolderInfo& info) {
  json::write_record(w, info, kFields);
}

Json to_json(const FolderInfo& info) {
  return json::to_tree(info);
}

// Tests the folder itself, then each parent, so the innermost repository wins. The root is tested
// too before the search gives up.
std::optional<fs::path> find_git_dir(const fs::path& folder) {
  for (fs::path at = folder;; at = at.parent_path()) {
    auto dot_git = at / ".git";
    if (is_dir(dot_git)) return dot_git;
    // A `.git` file that leads to no existing folder does not end the search, which goes on in the
    // parent.
    if (is_file(dot_git))
      if (auto target = gitdir_target(dot_git)) return target;
    if (at == at.root_path() || at.parent_path() == at) return std::nullopt;
  }
}

// `ref: refs/heads/feature/x` gives `feature/x`, since only the fixed prefix is cut and later
// slashes stay. `ref: refs/tags/v1` gives `refs/tags/v1`, and a bare commit id starting `4f2a9c1e`
// gives `4f2a9c1`.
std::optional<std::string> branch_from_head(std::string_view head) {
  auto text = text::trim(head);
  if (text.size() <= 3) return std::nullopt;
  if (text.starts_with("ref:")) {
    auto ref = text::trim(text.substr(4));
    constexpr std::string_view kHeads = "refs/heads/";
    if (ref.size() > kHeads.size() - 1 && ref.starts_with(kHeads))
      return std::string(ref.substr(kHeads.size()));
    return std::string(ref);
  }
  if (text::char_count(text) < 7) return std::nullopt;
  return std::string(text::first_chars(text, 7));
}

// `word` must carry its trailing blank, because the digits have to start right after it. In
// `[ahead 2, behind 1]` the word "ahead " leaves `2, behind 1]`, and parsing stops at the comma
// with 2.
std::uint32_t header_count(std::string_view header, std::string_view word) {
  auto at = header.find(word);
  if (at == header.npos) return 0;
  auto digits = header.substr(at + word.size());
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end == digits.data()) return 0;
  return value;
}

FolderInfo inspect_folder(std::string_view folder, std::chrono::milliseconds status_limit) {
  FolderInfo info;
  // `exists` is still false here, and callers such as build_project_context take that as the sign
  // to stop.
  if (!platform::is_absolute(folder) || !is_dir(fs::path(folder))) return info;
  const fs::path dir(folder);
  info.exists = true;

  // One marker is enough, and the break keeps a kind from being listed twice: `pyproject.toml`
  // beside `requirements.txt` gives Python once. Different kinds can still add up, as with
  // `package.json` and `Dockerfile`.
  for (const auto& kind : PROJECT_KINDS)
    for (auto marker : kind.markers)
      if (!marker.empty() && is_file(dir / marker)) {
        info.kinds.emplace_back(kind.name);
        break;
      }

  // The error code keeps a failed resolution from throwing; the canonical path then stays unset
  // and the search starts from the folder as given.
  std::error_code ec;
  auto canonical = fs::canonical(dir, ec);
  if (!ec) info.canonical_path = utf8::make_valid(canonical.string());
  // Git finds its repository from the resolved folder; a folder reached through a link must be
  // searched the same way or a repository git works in would be missed.
  auto git_dir = find_git_dir(ec ? dir : canonical);

  if (git_dir) {
    info.git = true;
    auto counts = status_counts(std::string(folder), status_limit);
    info.changes = counts.changes;
    info.ahead = counts.ahead;
    info.behind = counts.behind;
    // HEAD is read from the directory found, which for a `.git` file is its target and not the
    // folder beside it.
    if (auto head = read_text(*git_dir / "HEAD")) info.branch = branch_from_head(*head);
  }
  return info;
}

}  // namespace tevask::project
