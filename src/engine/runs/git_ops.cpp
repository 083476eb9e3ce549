/*
 * Turns a git button into one command line and types it into a terminal of the block's folder. The
 * tables at the end decode the request from JSON; run_git_op then finds the block, picks a session
 * and marks it busy, while git_op_line checks the request against the block's stored status and
 * quotes it. Quoting depends on the shell, so the line can only be built once the session is
 * chosen. The block is tested for being busy twice: early, to refuse before git is asked anything,
 * and again under the restore lock, just before the session is taken.
 */
#include "engine/runs/git_ops.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <iterator>

#include "actions/git.hpp"
#include "app/state.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "platform/git.hpp"
#include "platform/shell_quote.hpp"
#include "policy/command_text.hpp"
#include "project/blocks.hpp"
#include "sessions/open.hpp"

namespace tevask::engine {
namespace {

using activities::GitRepoStatus;
using Type = GitOp::Type;

constexpr std::string_view kGone = "Ese bloque ya no existe.";
constexpr std::string_view kWait = "Espera a que termine el comando anterior.";
constexpr std::chrono::milliseconds kCommitCheckLimit{10'000};

// A block counts as busy while a session is assigned to it; run_git_op makes that assignment
// itself with set_session_busy.
bool busy_with(AppState& state, const std::string& id) {
  return state.sessions->session_of_activity(id).has_value();
}

// Every path must be among the known changes before any is checked for its characters, so an
// unknown path is reported first. One bad path refuses the whole operation.
Result<void> check_paths(const GitRepoStatus& status, const std::vector<std::string>& paths) {
  if (paths.empty()) return fail("No hay archivos.");
  for (const auto& p : paths)
    if (!status.has_change(p)) return fail("«" + p + "» no figura entre los cambios.");
  for (const auto& p : paths)
    if (auto ok = policy::validate_typed_value(p); !ok) return ok;
  return {};
}

void add_once(std::vector<std::string>& list, const std::string& path) {
  if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
}

// A rename is unstaged by both its names: resetting only the new one would leave the old name
// staged as deleted.
std::vector<std::string> unstage_list(const GitRepoStatus& status,
                                      const std::vector<std::string>& paths) {
  // With a.txt renamed to b.txt and b.txt requested, the list is b.txt, a.txt. Requesting both
  // names still gives each one once, in the order first met.
  std::vector<std::string> list;
  for (const auto& p : paths) {
    add_once(list, p);
    for (const auto& change : status.staged)
      if (change.path == p && change.orig_path) add_once(list, *change.orig_path);
  }
  return list;
}

std::string quoted_list(std::string_view shell, const std::vector<std::string>& paths) {
  std::string out;
  for (const auto& p : paths) {
    if (!out.empty()) out += ' ';
    out += platform::quote_for_shell(shell, p);
  }
  return out;
}

Result<std::string> prepared_message(const GitRepoStatus& status, std::string_view message,
                                     std::string_view shell) {
  auto trimmed = text::trim(message);
  if (trimmed.empty()) return fail("Escribe un mensaje que describa los cambios.");
  // The length 3 is given because the leading NUL would otherwise end the literal and leave an
  // empty set that matches nothing. The limit counts the trimmed text, before any escaping
  // lengthens it.
  if (trimmed.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos ||
      text::char_count(trimmed) > kMaxCommitMessageChars)
    return fail("El mensaje debe ser una sola línea (máximo 200 caracteres).");
  if (status.staged.empty()) return fail("No hay cambios preparados para guardar.");
  if (auto ok = policy::validate_typed_value(trimmed); !ok) return fail(std::move(ok.error()));
  // Windows PowerShell hands git a command line that git splits again by the Windows rules,
  // where a bare double quote would end the argument; pwsh passes arguments as they are.
  if (text::ascii_lower(shell) == "powershell") return escape_windows_arg(trimmed);
  return std::string(trimmed);
}

}  // namespace

std::string escape_windows_arg(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      out += c;
      ++backslashes;
    } else if (c == '"') {
      // Backslashes are special only in front of a quote, so the run just copied is doubled here
      // and the quote gets one of its own: a\"b becomes a\\\"b, while a\b stays as it is.
      out.append(backslashes, '\\');
      out += "\\\"";
      backslashes = 0;
    } else {
      out += c;
      backslashes = 0;
    }
  }
  out.append(backslashes, '\\');
  return out;
}

bool repository_has_commit(const std::string& root) {
  auto job = platform::git_command({root,
                                    {"rev-parse", "--verify", "-q", "HEAD"},
                                    platform::GitAsk::Unasked,
                                    kCommitCheckLimit});
  if (!job) return true;
  auto child = host::Child::start(*job, {host::Stdio::Null, host::Stdio::Null, host::Stdio::Null},
                                  kCommitCheckLimit);
  if (!child) return true;
  auto status = child->wait();
  // A child that ran out of time gave no answer, so its exit status must not be read as "no",
  // which would switch unstaging to rm --cached.
  if (child->timed_out()) return true;
  return host::exit_code(status) == 0;
}

Result<std::string> git_op_line(const GitRepoStatus& status, const GitOp& op,
                                std::string_view shell, bool has_commit) {
  if (auto ok = policy::validate_typed_value(status.root); !ok) return fail(std::move(ok.error()));
  auto q = [&](std::string_view v) { return platform::quote_for_shell(shell, v); };
  // -C makes the line independent of the terminal's current directory, and --literal-pathspecs
  // keeps a file name containing * from matching other files.
  std::string line = "git --literal-pathspecs -C " + q(status.root);
  switch (op.type) {
    case Type::Stage:
      if (auto ok = check_paths(status, op.paths); !ok) return fail(std::move(ok.error()));
      return line + " add -- " + quoted_list(shell, op.paths);
    case Type::Unstage:
      if (auto ok = check_paths(status, op.paths); !ok) return fail(std::move(ok.error()));
      // The list may add old names of renames, which check_paths did not see.
      for (const auto& p : unstage_list(status, op.paths))
        if (auto ok = policy::validate_typed_value(p); !ok) return fail(std::move(ok.error()));
      // Before the first commit HEAD names nothing to reset to, so the entries are taken out of
      // the index instead; --cached leaves the working files alone.
      return line + (has_commit ? " reset -q HEAD -- " : " rm --cached -q -- ") +
             quoted_list(shell, unstage_list(status, op.paths));
    case Type::Commit: {
      auto message = prepared_message(status, op.message, shell);
      if (!message) return fail(std::move(message.error()));
      return line + " commit -m " + q(*message);
    }
    case Type::Pull:
      return line + " pull";
    case Type::Push:
      return line + " push";
    case Type::Publish: {
      // No current branch, a branch other than the requested one, or an upstream already set means
      // the request no longer fits the status.
      if (!status.branch || *status.branch != op.branch || status.upstream)
        return fail("La rama ha cambiado. Actualiza el estado de Git.");
      if (auto ok = policy::validate_typed_value(op.branch); !ok)
        return fail(std::move(ok.error()));
      // Full ref names on both sides rule out a tag of the same name: main gives
      // refs/heads/main:refs/heads/main.
      return line + " push -u origin " + q("refs/heads/" + op.branch + ":refs/heads/" + op.branch);
    }
  }
  // Reached only by a type value outside the enumerators, as every case above returns.
  return fail("No hay archivos.");
}

Result<void> run_git_op(const std::shared_ptr<AppState>& state, const std::string& id,
                        const GitOp& op) {
  auto& store = *state->activities;
  auto block = project::block_repository(store, id);
  if (!block) return fail(std::move(block.error()));
  if (busy_with(*state, id)) return fail(std::string(kWait));
  if (!block->activity.runs.empty() && block->activity.runs.back().running)
    return fail(std::string(kWait));
  // Before the restore lock: a slow git must not hold up every other terminal of the app.
  bool has_commit = op.type != Type::Unstage || repository_has_commit(block->status.root);

  auto cancel = store.activity_cancel_flag(id);
  // Clears a cancel left from earlier work, which run_lines would otherwise take as meant for this
  // line.
  cancel->store(false);
  // Only the folder: the block's runs may hold half a megabyte of output each.
  auto folder = store.with_activity(id, [](activities::Activity& a) { return a.folder; });
  if (!folder) return fail(std::string(kGone));

  // From the choice of the session until the line is handed over, nothing else may pick this
  // session or type into it, so the busy check below and the busy mark are one step.
  auto restore = state->restores.serialise();
  auto session = sessions::session_for_target(state, *folder, sessions::Target::automatic());
  if (!session) return fail(std::move(session.error()));
  if (busy_with(*state, id)) return fail(std::string(kWait));
  auto line = git_op_line(block->status, op, session->shell, has_commit);
  if (!line) return fail(std::move(line.error()));

  // Set before typing, because a reported command is recorded in the activity that occupies its
  // session, and a quick one could be reported before a later mark.
  state->sessions->set_session_busy(session->id, id);
  (void)store.update_activity(id, [&](activities::Activity& a) {
    a.session = session->id;
    a.session_number = session->number;
  });
  auto terminal = state->terminals->get(session->id);
  Result<bool> typed = terminal ? (*terminal)->run_lines(*line, *cancel)
                                : Result<bool>(fail(std::move(terminal.error())));
  // The mark is taken back when typing failed or gave false; after true it stays, since the
  // command now occupies the session.
  if (!typed || !*typed) state->sessions->set_session_busy(session->id, std::nullopt);
  if (!typed) return fail(std::move(typed.error()));
  return {};
}

}  // namespace tevask::engine

namespace tevask::json {
namespace {

using engine::GitOp;
using P = Presence;

// Positions are the values of GitOp::Type, because index_of and set_index cast between the two:
// "commit" at index 2 is Type::Commit. Reordering the enum or one table alone would decode a
// button as another operation.
constexpr std::array<std::string_view, 6> kGitOpTypes{"stage", "unstage", "commit",
                                                      "pull",  "push",    "publish"};

constexpr std::array<Field<GitOp>, 1> kPaths{{read_only<&GitOp::paths>("paths", P::Required)}};
constexpr std::array<Field<GitOp>, 1> kMessage{
    {read_only<&GitOp::message>("message", P::Required)}};
constexpr std::array<Field<GitOp>, 1> kBranch{{read_only<&GitOp::branch>("branch", P::Required)}};

// In the order of kGitOpTypes.
constexpr std::array<Variant<GitOp>, 6> kGitOpVariants{{
    {"GitOp::Stage", kPaths, 1},
    {"GitOp::Unstage", kPaths, 1},
    {"GitOp::Commit", kMessage, 1},
    {"GitOp::Pull", {}, 0},
    {"GitOp::Push", {}, 0},
    {"GitOp::Publish", kBranch, 1},
}};

constexpr Variants<GitOp> kGitOp{
    .tag = "type",
    .what = "internally tagged enum GitOp",
    .ids = kGitOpTypes,
    .variants = kGitOpVariants,
    .index_of = [](const GitOp& op) { return static_cast<std::size_t>(op.type); },
    .set_index = [](GitOp& op, std::size_t i) { op.type = static_cast<GitOp::Type>(i); },
    .repeats = Repeats::Refused,
};

}  // namespace

Result<GitOp> Codec<GitOp>::decode(const Json& v) {
  // `v` is const, so the reader works on a copy and the caller's value stays as it was.
  Json copy = v;
  return read_variant(copy, kGitOp);
}

}  // namespace tevask::json
