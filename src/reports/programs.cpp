/*
 * Answers questions about a repository, containers, packages and installed tools by running the
 * matching program and shaping its output as JSON. program_report is the way in: it picks a helper
 * by kind, and the helper validates the input where the command needs it, runs the command and
 * returns text, a flag or a small object. The git helpers may run several commands in turn, each
 * relying on the one before. has_conflict_markers and program_version are also usable alone.
 */
#include "reports/programs.hpp"

#include <vector>

#include "actions/git.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "host/file_probe.hpp"
#include "host/private_dir.hpp"
#include "platform/programs.hpp"
#include "tools/view_program.hpp"

namespace tevask::reports {
namespace {

// The limit itself is already too large: the biggest file judged has 4,194,303 bytes.
constexpr std::uint64_t kMarkerFileLimit = 4'194'304;

// An absolute path is kept as it is. Otherwise exactly one slash is put between the parts: "/" and
// "a" give "/a", "/w" and "a" give "/w/a".
std::string joined(const std::string& folder, std::string_view relative) {
  if (relative.starts_with('/')) return std::string(relative);
  return (folder.ends_with('/') ? folder : folder + "/") + std::string(relative);
}

Result<Json> as_text(Result<std::string> out) {
  if (!out) return fail(std::move(out.error()));
  return Json(std::move(*out));
}

Result<Json> branch(const std::string& folder, const std::string& input) {
  if (auto checked = tools::check_new_branch(folder, input); !checked)
    return fail(std::move(checked.error()));
  return Json(true);
}

// The input must equal the name of an existing local branch before it becomes part of a git
// argument.
Result<Json> merge(const std::string& folder, const std::string& input) {
  auto names = actions::list_local_branches(folder);
  if (!names) return fail(std::move(names.error()));
  if (std::find(names->begin(), names->end(), input) == names->end())
    return fail("Rama desconocida.");
  // The full refs/heads/ form picks the branch even when a tag has the same name, and the final
  // "--" keeps git from reading a revision as a path.
  return as_text(
      tools::run_view_git(folder, {"diff", "--stat", "HEAD", "refs/heads/" + input, "--"}));
}

// true, false, or null when the file cannot be judged.
Json conflict_markers(const std::string& path) {
  if (!host::probe(path, host::Links::Follow)) return false;  // gone from the working tree
  // Asked again without following links: a symbolic link exists for the first probe but is not
  // judged by what it points to.
  auto own = host::probe(path, host::Links::Refuse);
  if (!own || own->kind != host::FileKind::Regular || own->size >= kMarkerFileLimit) return nullptr;
  // The size is limited again here because the file may have grown since the probe.
  auto file = host::read_regular(path, host::Links::Refuse, kMarkerFileLimit - 1);
  if (!file || file->too_large || !utf8::is_valid(file->bytes)) return nullptr;
  return has_conflict_markers(file->bytes);
}

Result<Json> conflict(const std::string& folder, const std::string& input) {
  // Git lists changed paths from the top of the repository, and ":2:path" is resolved from there
  // too, so the remaining steps use the root and not the given folder.
  auto top = tools::run_view_git(folder, {"rev-parse", "--show-toplevel"});
  if (!top) return fail(std::move(top.error()));
  std::string root(text::trim_end(*top));
  // With -z names end in a NUL and are not quoted, so accents, spaces or even newlines compare
  // byte for byte with the input.
  auto unmerged = tools::run_view_git(root, {"diff", "--name-only", "--diff-filter=U", "-z"});
  if (!unmerged) return fail(std::move(unmerged.error()));
  bool listed = false;
  std::string_view rest = *unmerged;
  while (!rest.empty() && !listed) {
    auto nul = rest.find('\0');
    listed = rest.substr(0, nul) == input;
    rest.remove_prefix(nul == rest.npos ? rest.size() : nul + 1);
  }
  // Also keeps a path that is not in conflict from reaching git show or the file read below.
  if (!listed) return fail("El conflicto ha cambiado. Actualiza la lista.");
  // In git's index stage 2 is our side and stage 3 theirs. A side that deleted the file has no
  // such stage, so the command fails and the answer is null, which differs from an empty file's
  // "".
  auto side = [&](char stage) -> Json {
    auto out = tools::run_view_git(
        root, {"show", "--no-textconv", std::string(":") + stage + ":" + input});
    return out ? Json(std::move(*out)) : Json(nullptr);
  };
  Json ours = side('2');
  Json theirs = side('3');
  return Json{{"ours", std::move(ours)},
              {"theirs", std::move(theirs)},
              {"markers", conflict_markers(joined(root, input))}};
}

// The operation a stopped sequence of picks or reverts belongs to, from its first step.
std::string_view sequence_kind(const std::string& todo) {
  // Only the first step matters. A list that cannot be read, or holds no step, counts as a
  // cherry-pick.
  auto read = host::read_regular(todo, host::Links::Follow, 64 * 1024);
  if (!read) return "cherry-pick";
  for (auto line : text::split_lines(read->bytes)) {
    auto step = text::trim(line);
    if (step.empty() || step.starts_with('#')) continue;
    return step.starts_with("revert") ? "revert" : "cherry-pick";
  }
  return "cherry-pick";
}

Result<Json> operation(const std::string& folder) {
  // In the order they are judged: a rebase stopped on a conflicted pick also has
  // CHERRY_PICK_HEAD, and a pick or revert of several commits keeps its sequencer folder after
  // each stop is committed, until the sequence is continued.
  constexpr std::pair<std::string_view, std::string_view> kStates[] = {
      {"rebase-merge", "rebase"}, {"rebase-apply", "rebase"},
      {"REVERT_HEAD", "revert"},  {"CHERRY_PICK_HEAD", "cherry-pick"},
      {"MERGE_HEAD", "merge"},    {"sequencer", ""},
      {"BISECT_LOG", "bisect"},
  };
  // One git call resolves all the names. Asking git is needed because in a linked worktree these
  // files are not under the folder's own .git.
  std::vector<std::string> args{"rev-parse"};
  for (const auto& state : kStates)
    args.insert(args.end(), {"--git-path", std::string(state.first)});
  auto out = tools::run_view_git(folder, args);
  if (!out) return fail(std::move(out.error()));
  std::string_view paths = *out;
  // Git prints one line per name in the order asked, so lines and states are matched by position
  // and both loops must walk the same table.
  for (const auto& [name, answer] : kStates) {
    auto nl = paths.find('\n');
    auto path = joined(folder, text::trim_end(paths.substr(0, nl)));
    paths.remove_prefix(nl == paths.npos ? paths.size() : nl + 1);
    if (!host::probe(path, host::Links::Follow)) continue;
    if (answer.empty()) return Json(std::string(sequence_kind(path + "/todo")));
    return Json(std::string(answer));
  }
  return Json(nullptr);
}

Result<Json> docker_refs(const std::string& folder, const std::string& input) {
  for (unsigned char c : input)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '.' || c == '_'))
      return fail("Referencia no válida.");
  // The first two characters are a prefix that selects the filter and are then cut off: "i.web"
  // asks for ancestor=web, "v.data" for volume=data. Any prefix other than "i." means a volume.
  std::string key = input.starts_with("i.") ? "ancestor" : "volume";
  std::string value = input.size() > 2 ? input.substr(2) : "";
  return as_text(tools::run_view_program(
      folder, "docker",
      {"ps", "-a", "--filter", key + "=" + value, "--format", "{{.Names}} · {{.Status}}"}, ""));
}

Result<Json> program(const std::string& input) {
  // Only names in the table get as far as being looked up or run.
  bool known = false;
  for (const auto& [name, arg] : kKnownPrograms) known |= name == input;
  if (!known) return fail("Programa desconocido.");
  Json none{{"path", nullptr}, {"version", nullptr}};
  // nvm is a shell function here, not a program a child could run.
  if (input == "nvm") return none;
  auto path = platform::find_executable(input);
  if (!path) return none;
  auto version = program_version(input);
  // A path with a null version means the tool was found but gave no usable answer.
  return Json{{"path", *path}, {"version", version ? Json(*version) : Json(nullptr)}};
}

Result<Json> winget(const std::string& folder, std::vector<std::string> args) {
  return as_text(tools::run_view_program(folder, "winget", args, ""));
}

}  // namespace

bool has_conflict_markers(std::string_view text) {
  while (!text.empty()) {
    auto eol = text.find('\n');
    auto line = text.substr(0, eol);
    text.remove_prefix(eol == text.npos ? text.size() : eol + 1);
    // With CRLF line ends the separator would otherwise read "=======\r" and miss the exact
    // comparison below.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with("<<<<<<<") || line.starts_with(">>>>>>>") || line == "=======")
      return true;
  }
  return false;
}

// The name should come from kKnownPrograms; any other leaves arg empty, and the program is then
// run with one empty argument.
std::optional<std::string> program_version(std::string_view name) {
  std::string_view arg;
  for (const auto& [known, version_arg] : kKnownPrograms)
    if (known == name) arg = version_arg;
  // The shared temporary folder could hold another user's configuration for the tool.
  auto dir = host::children_folder();
  if (dir == "/") return std::nullopt;  // no private folder could be made
  auto out = tools::run_view_program(dir.string(), std::string(name), {std::string(arg)}, "");
  if (!out || out->empty()) return std::nullopt;
  std::string_view first(*out);
  first = first.substr(0, first.find('\n'));
  if (first.ends_with('\r')) first.remove_suffix(1);
  return std::string(first);
}

// The outer optional says whether the kind belongs here, the inner result whether its report
// worked. A failed report is therefore still a value, and the caller must not go on to try other
// kinds.
std::optional<Result<Json>> program_report(const std::string& folder, std::string_view kind,
                                           const std::string& input) {
  if (kind == "branch") return branch(folder, input);
  if (kind == "merge") return merge(folder, input);
  if (kind == "conflict") return conflict(folder, input);
  // Naming the untracked mode overrides a user's git setting that would hide new files.
  if (kind == "stashFiles")
    return as_text(tools::run_view_git(folder, {"status", "--short", "--untracked-files=normal"}));
  if (kind == "operation") return operation(folder);
  if (kind == "dockerRefs") return docker_refs(folder, input);
  if (kind == "program") return program(input);
  // Interactivity is turned off here and in the two kinds below because nobody is there to answer
  // a prompt.
  if (kind == "search")
    return winget(folder,
                  {"search", "--query", input, "--disable-interactivity", "--source", "winget"});
  if (kind == "installed")
    return winget(folder, {"list", "--disable-interactivity", "--source", "winget"});
  if (kind == "updates")
    return winget(folder, {"upgrade", "--disable-interactivity", "--source", "winget"});
  return std::nullopt;
}

}  // namespace tevask::reports
