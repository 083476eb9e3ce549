/*
 * Turns a requested action into a stored activity and gets it running, repeats a finished built-in
 * action in place, and runs what an activity waits to have confirmed. A launch settles the working
 * folder and the shell first, because the script check, the visibility of saved commands and the
 * quoting of values depend on them. It then passes its checks, may fix a session, creates the
 * activity, and dispatches it unless it has to wait for confirmation. Reruns and confirmations
 * test and change the status inside a single store update, so a repeated click finds the activity
 * already running and is refused; the command is started only after that update has succeeded.
 */
#include "engine/requests/starting.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "actions/scripts.hpp"
#include "app/state.hpp"
#include "engine/agent/dispatch.hpp"
#include "engine/runs/typing.hpp"
#include "host/file_probe.hpp"
#include "platform/folders.hpp"
#include "platform/shells.hpp"
#include "policy/command_text.hpp"
#include "sessions/folders.hpp"
#include "sessions/open.hpp"

namespace tevask::engine {
namespace {

using activities::Action;
using activities::Activity;
using activities::ActivityStatus;
using Type = Action::Type;
using sessions::Target;

constexpr std::string_view kConfirmMessage =
    "Este comando guardado pide confirmación antes de ejecutarse.";

// Shared by launches and reruns, so a rerun cannot get past the range. Both ends are allowed: 1
// and 500 pass, 0 and 501 are refused. Other action types pass whatever their limit holds.
Result<void> check_limit(const Action& action) {
  if (action.type == Type::LargeFiles && (action.limit < 1 || action.limit > kMaxLargeFilesLimit))
    return fail("El límite debe estar entre 1 y " + std::to_string(kMaxLargeFilesLimit) + ".");
  return {};
}

// These types get no session from `fix_session`, whatever the target says.
bool is_catalog(Type type) {
  return type == Type::LargeFiles || type == Type::GitStatus || type == Type::ListScripts;
}

// The target session's working folder when it is a live session of this folder in an existing
// directory; the folder's own directory in every other case.
std::string run_folder_for(AppState& state, const sessions::ResolvedFolder& folder,
                           const Target& target) {
  // Automatic and new-terminal targets start in the folder's own directory. A named session that
  // is gone, belongs to another folder or sits in a deleted directory falls back to it without an
  // error; the `expected_cwd` check in `launch_action` is what can turn that into a refusal.
  if (target.kind != Target::Kind::Session) return folder.dir;
  auto s = state.sessions->get_session(target.id);
  if (s && platform::same_folder(s->folder, folder.key) && s->cwd && host::is_directory(*s->cwd))
    return *s->cwd;
  return folder.dir;
}

// The shell whose quoting the values need: the named session's, else the idle session an
// automatic start would pick, else the one a new terminal starts.
std::string shell_for(AppState& state, const std::string& folder, const Target& target) {
  if (target.kind == Target::Kind::Session) {
    auto s = state.sessions->get_session(target.id);
    // A session that is gone or has no shell recorded falls through to the default shell below.
    if (s && !s->shell.empty()) return s->shell;
  } else if (target.kind == Target::Kind::Auto) {
    // The first match in the registry's order wins. A busy session is passed over, and so is one
    // with no open terminal.
    for (const auto& s : state.sessions->folder_sessions(folder))
      if (!s.busy && !s.shell.empty() && state.terminals->contains(s.id)) return s.shell;
  }
  return platform::default_shell().program;
}

// Refuses a package script that no longer matches what the caller was shown. It applies only when
// the values carry `scriptDir`; without that key the launch goes on unchecked here.
Result<void> check_listed_script(const std::string& run_folder, const Action& action,
                                 const policy::TemplateValues& values, const std::string& shell) {
  auto dir = values.find("scriptDir");
  if (action.type != Type::RunScript || dir == values.end()) return {};
  // Resolved again from the folder as it is now, so the comparison below is between the listed
  // values and the current project.
  auto found = actions::resolve_script(run_folder, action.name, shell);
  if (!found) return fail(std::move(found.error()));
  auto command = values.find("scriptCommand");
  // The directories are compared as folders, the commands as exact text: a listed `npm run build`
  // that now resolves to `pnpm run build` is refused. A missing `scriptCommand` counts as a
  // change, and is tested before the iterator is read.
  if (!platform::same_folder_canonical(dir->second, found->dir) || command == values.end() ||
      command->second != found->command)
    return fail("El proyecto o el script ha cambiado. Actualiza la lista antes de continuar.");
  return {};
}

// The action in the form it is stored and run. Only a saved command can ask for confirmation; the
// other types leave `confirm` false.
struct Normalised {
  Action action;
  bool confirm = false;
};

// Rebuilds the action from what can be checked. For a saved command only the id is taken from the
// caller: title, text and the confirmation setting come from the settings. Types other than saved
// commands and typed lines pass through unchanged.
Result<Normalised> normalise(AppState& state, Action action, const policy::TemplateValues& values,
                             const std::string& run_folder, const std::string& shell) {
  if (action.type == Type::RunCommand) {
    auto settings = state.settings->snapshot();
    auto saved = std::find_if(
        settings.commands.begin(), settings.commands.end(), [&](const settings::SavedCommand& c) {
          // A command not visible in this folder gets the same refusal as an unknown id.
          return c.id == action.id && policy::saved_command_visible(c, run_folder);
        });
    if (saved == settings.commands.end())
      return fail("Ese comando no está disponible en esta carpeta.");
    // The values go in before the text is validated, so the check sees the whole line that will
    // run. In the other order, a value could bring in text that was never checked.
    auto filled = policy::fill_placeholders(saved->command, values, shell);
    if (!filled) return fail(std::move(filled.error()));
    auto checked = policy::validate_command_text(*filled);
    if (!checked) return fail(std::move(checked.error()));
    return Normalised{Action::run_command(saved->id, saved->title, std::move(*checked)),
                      saved->confirm};
  }
  if (action.type == Type::Exec) {
    auto checked = policy::validate_command_text(action.command);
    if (!checked) return fail(std::move(checked.error()));
    return Normalised{Action::exec(std::move(*checked), ""), false};
  }
  return Normalised{std::move(action), false};
}

// The session fixed at start, if any. Holds the restore lock while it chooses or opens one,
// so no restore of the folder runs meanwhile.
Result<std::optional<sessions::Session>> fix_session(const std::shared_ptr<AppState>& state,
                                                     const std::string& folder,
                                                     const std::string& run_folder,
                                                     const Normalised& n, const Target& target) {
  if (is_catalog(n.action.type)) return std::optional<sessions::Session>{};
  // A new terminal is not opened for a command still waiting for confirmation, so declining it
  // leaves no unused terminal behind. A named session is still fixed below.
  if (n.confirm && target.kind == Target::Kind::New) return std::optional<sessions::Session>{};
  auto restore = state->restores.serialise();
  // A starting value only: each case that leaves the switch without returning overwrites it.
  Result<sessions::Session> session = fail("");
  switch (target.kind) {
    // An automatic start fixes nothing here, so the activity is stored without a session.
    case Target::Kind::Auto:
      return std::optional<sessions::Session>{};
    case Target::Kind::New:
      session = sessions::open_session_terminal(state, folder, run_folder, std::nullopt,
                                                std::nullopt, std::nullopt, std::nullopt);
      break;
    case Target::Kind::Session:
      session = sessions::session_for_target(state, folder, target);
      break;
  }
  if (!session) return fail(std::move(session.error()));
  return std::optional<sessions::Session>{std::move(*session)};
}

}  // namespace

// The order of steps matters. The checks come before `fix_session`, the first step that may open a
// terminal, and that comes before the activity is created, so a terminal that fails to open leaves
// no activity behind.
Result<Activity> launch_action(const std::shared_ptr<AppState>& state, const std::string& folder,
                               Action action, const policy::TemplateValues& values,
                               const Target& target,
                               const std::optional<std::string>& expected_cwd) {
  auto resolved = sessions::resolve_folder(state->settings->snapshot(), folder);
  if (!resolved) return fail(std::move(resolved.error()));
  const std::string run_folder = run_folder_for(*state, *resolved, target);
  // If the caller expected `/p/src` and the session has since moved to `/p`, the launch stops here
  // instead of running in the wrong place. With no expected folder there is nothing to compare.
  if (expected_cwd && !platform::same_folder_canonical(*expected_cwd, run_folder))
    return fail("La terminal ha cambiado de carpeta. Revisa el destino y vuelve a intentarlo.");
  const std::string shell = shell_for(*state, resolved->key, target);
  if (auto listed = check_listed_script(run_folder, action, values, shell); !listed)
    return fail(std::move(listed.error()));
  if (auto limit = check_limit(action); !limit) return fail(std::move(limit.error()));
  auto normalised = normalise(*state, std::move(action), values, run_folder, shell);
  if (!normalised) return fail(std::move(normalised.error()));
  // Must stay ahead of `fix_session`, which would otherwise open a terminal for an action that is
  // then refused.
  if (normalised->action.type == Type::Terminal)
    return fail("Una terminal vacía ya no es un bloque: usa «Nueva terminal».");
  auto session = fix_session(state, resolved->key, run_folder, *normalised, target);
  if (!session) return fail(std::move(session.error()));

  const Action& act = normalised->action;
  const bool confirm = normalised->confirm;
  auto created = state->activities->create_activity(
      resolved->key, activities::Origin::quick(), std::nullopt, act,
      confirm ? ActivityStatus::AwaitingConfirmation : ActivityStatus::Running, action_title(act));
  if (!created) return fail(std::move(created.error()));

  // Fills in what creation does not take. It has to be applied before the dispatch, which receives
  // only the id and the action.
  auto place = [&](Activity& a) {
    a.dir = run_folder;
    // Script listings get no session from `fix_session`, so the one the user named is noted here,
    // without its number.
    if (act.type == Type::ListScripts && target.kind == Target::Kind::Session)
      a.session = target.id;
    // The inner optional is empty for automatic starts, built-in actions and a new terminal
    // awaiting confirmation.
    if (*session) {
      a.session = (*session)->id;
      a.session_number = (*session)->number;
    }
    if (confirm) a.message = std::string(kConfirmMessage);
  };
  if (confirm) {
    (void)state->activities->update_activity(created->id, place);
  } else {
    // Not published: the dispatcher publishes the activity's next state at once.
    (void)state->activities->with_activity(created->id, place);
    dispatch_proposal(*state, created->id, act);
  }
  // Read again because `created` predates the placement and the dispatch. If the activity has been
  // removed meanwhile, the older copy is returned.
  auto now = state->activities->get_activity(created->id);
  return now ? std::move(*now) : std::move(*created);
}

Result<void> rerun_activity(const std::shared_ptr<AppState>& state, const std::string& id,
                            const Action& action) {
  if (auto limit = check_limit(action); !limit) return limit;
  auto updated = state->activities->try_update_activity(id, [&](Activity& a) -> Result<void> {
    if (a.status == ActivityStatus::Interpreting ||
        a.status == ActivityStatus::AwaitingConfirmation || a.status == ActivityStatus::Running)
      return fail("Espera a que termine.");
    // The type must stay the same but its parameters may differ: a large-files block with limit 20
    // can be run again with 100, but not turned into a git-status block.
    bool same_kind = a.action && a.action->type == action.type &&
                     (action.type == Type::LargeFiles || action.type == Type::GitStatus);
    if (!same_kind) return fail("Ese bloque no se puede repetir así.");
    a.action = action;
    a.title = action_title(action);
    a.status = ActivityStatus::Running;
    a.started_at = activities::now_ms();
    // What the previous run left is cleared together with the status change, so no reader sees a
    // running activity with an old result or error.
    a.finished_at.reset();
    a.result.reset();
    a.progress.reset();
    a.error.reset();
    return {};
  });
  if (!updated) return updated;
  // Only once the checks passed: an earlier cancel must not stop the new run, and a refused
  // re-run leaves the flag as it was.
  state->activities->activity_cancel_flag(id)->store(false);
  run_activity_command(state, id, action);
  return {};
}

Result<void> confirm_activity(const std::shared_ptr<AppState>& state, const std::string& id,
                              const std::optional<std::string>& command, bool trust) {
  // Copied out during the store update, so the steps after it need not read the activity again,
  // which may have changed or gone by then.
  Action to_run;
  activities::Origin origin;
  std::string trusted_folder;
  auto updated = state->activities->try_update_activity(id, [&](Activity& a) -> Result<void> {
    if (a.status != ActivityStatus::AwaitingConfirmation)
      return fail("Esta actividad no está esperando confirmación.");
    // A package script qualifies only when the activity carries `confirmation`; an activity with
    // no action never does.
    bool confirmable =
        a.action && (a.action->type == Type::Exec || a.action->type == Type::RunCommand ||
                     (a.action->type == Type::RunScript && a.confirmation));
    if (!confirmable) return fail("Esta actividad no tiene nada que confirmar.");
    to_run = *a.action;
    // What waits here is a proposal of one line; an edit gets the same checks the proposal
    // got, so it can neither add lines nor carry characters the terminal would act on.
    if (to_run.type == Type::Exec && command) {
      // A refused edit returns before the activity is touched, so it goes on waiting with its
      // original proposal.
      auto checked = policy::validate_proposed_command(*command);
      if (!checked) return fail(std::move(checked.error()));
      to_run.command = std::move(*checked);
    }
    // The action and title follow the edit, so the block shows the line that really runs.
    a.action = to_run;
    a.title = action_title(to_run);
    a.status = ActivityStatus::Running;
    a.started_at = activities::now_ms();
    // Trust on an AI task is kept in the activity itself; an explanation does not get it. Scripts
    // not started by the AI are handled below, through the settings.
    if (trust && a.origin.is_ai() && !a.explain) a.auto_run = true;
    origin = a.origin;
    trusted_folder = a.working_dir();
    return {};
  });
  if (!updated) return updated;

  // The settings lock only now, with the store lock released: the two are never held together.
  if (trust && to_run.type == Type::RunScript && !origin.is_ai()) {
    (void)state->settings->update([&](settings::Settings& s) {
      // An entry is a script name together with a folder: trusting `build` in two folders gives
      // two entries, and trusting it twice in one folder adds nothing.
      bool known = std::any_of(s.trusted_scripts.begin(), s.trusted_scripts.end(),
                               [&](const settings::TrustedScript& t) {
                                 return t.name == to_run.name &&
                                        platform::same_folder(t.folder, trusted_folder);
                               });
      if (!known) s.trusted_scripts.push_back({trusted_folder, to_run.name});
    });
    (void)state->settings->save();
  }
  run_activity_command(state, id, to_run);
  return {};
}

}  // namespace tevask::engine
