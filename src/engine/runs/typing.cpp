/*
 * Types an activity's command into a session's terminal, and gives actions their title and their
 * comparison. run_command settles the text and the folder it belongs in, chooses a session under
 * the restore lock, marks it as occupied and hands the line over. It does not wait for the
 * command's result, which the terminal's events bring later. When no line gets typed,
 * close_activity ends the activity as failed or cancelled.
 */
#include "engine/runs/typing.hpp"

#include <cctype>

#include "actions/scripts.hpp"
#include "app/state.hpp"
#include "base/text.hpp"
#include "platform/folders.hpp"
#include "policy/command_text.hpp"
#include "sessions/folders.hpp"
#include "sessions/open.hpp"

namespace tevask::engine {
namespace {

using activities::Action;
using activities::Activity;
using activities::ActivityStatus;
using Type = activities::Action::Type;

// Ends an activity whose command never reached a terminal.
void close_activity(AppState& state, const std::string& id, ActivityStatus status,
                    std::optional<std::string> message) {
  (void)state.activities->update_activity(id, [&](Activity& a) {
    a.status = status;
    a.finished_at = activities::now_ms();
    if (message) {
      activities::ActivityError error;
      error.kind = activities::ErrorKind::ActionFailed;
      error.message = std::move(*message);
      a.error = std::move(error);
    }
  });
}

bool plain_script_name(std::string_view name) {
  // The characters are taken as unsigned because isalnum is undefined for negative values, which
  // bytes beyond ASCII could give. A name with any other character is quoted by the caller.
  for (unsigned char c : name)
    if (!(std::isalnum(c) || c == '-' || c == '.' || c == '/' || c == ':' || c == '_'))
      return false;
  return true;
}

void run_command(const std::shared_ptr<AppState>& state, const std::string& id,
                 const Action& action, std::optional<sessions::Target> forced) {
  auto& store = *state->activities;
  auto copy = store.update_activity(id, [&](Activity& a) {
    a.status = ActivityStatus::Running;
    a.started_at = activities::now_ms();
  });
  auto fail_with = [&](std::string message) {
    close_activity(*state, id, ActivityStatus::Failed, std::move(message));
  };

  // expected is the folder the command has to run in; it stays empty for a quick Exec, which runs
  // wherever its terminal is. strict marks a typed action of a quick activity: there a changed
  // script or folder stops the command instead of being adjusted to.
  std::optional<std::string> expected;
  std::optional<std::string> recorded;
  bool strict = false;
  std::string working;
  if (copy) {
    working = copy->working_dir();
    recorded = copy->session;
    bool quick = !copy->origin.is_ai();
    strict = quick && action.typed();
    if (action.type == Type::RunScript && copy->confirmation)
      expected = copy->confirmation->dir;
    else if (action.type == Type::RunCommand || (action.type == Type::Exec && !quick))
      expected = working;
  }

  // The script is looked up again just before it is typed, and its folder, command and manager
  // must all still be those that were confirmed.
  if (strict && action.type == Type::RunScript && copy->confirmation) {
    const auto& seen = *copy->confirmation;
    auto fresh = actions::resolve_script(working, action.name, "");
    if (!fresh || !platform::same_folder_canonical(fresh->dir, seen.dir) ||
        fresh->command != seen.command || fresh->manager.name != seen.manager.name)
      return fail_with("El script ha cambiado. Actualiza la lista del proyecto.");
  }

  std::string command;
  std::string manager;
  switch (action.type) {
    // These actions hand no line to a terminal here, so the engine takes them over and no session
    // is chosen.
    case Type::LargeFiles:
    case Type::GitStatus:
    case Type::ListScripts:
    case Type::Terminal: {
      state->engine->start_catalog_action(state, id, action);
      return;
    }
    case Type::RunScript:
      if (!copy || !copy->confirmation) return fail_with("Falta la confirmación del script.");
      manager = copy->confirmation->manager.name;
      break;
    case Type::RunCommand:
    case Type::Exec: {
      auto checked = policy::validate_command_text(action.command);
      if (!checked) return fail_with(std::move(checked.error()));
      command = std::move(*checked);
      break;
    }
  }

  auto cancel = store.activity_cancel_flag(id);
  sessions::Target target = sessions::Target::automatic();
  if (forced) {
    target = *forced;
  } else if (recorded) {
    // A strict command insists on its recorded session. For the others it is only a preference,
    // followed while its terminal is open and idle; if not, the automatic choice stands.
    if (strict) {
      target = sessions::Target::session(*recorded);
    } else {
      auto live = state->sessions->get_session(*recorded);
      if (state->terminals->contains(*recorded) && live && !live->busy)
        target = sessions::Target::session(*recorded);
    }
  }
  auto current = store.get_activity(id);
  if (!current) return fail_with("Ese bloque ya no existe.");

  // Failures are only noted inside the block and reported after it, so that the restore lock is
  // released first.
  std::optional<std::string> failure;
  bool nothing_typed = false;
  std::string session_id;
  {
    // From the choice of the session until the line is handed over, nothing else may pick or
    // reopen a terminal of this folder.
    auto restore = state->restores.serialise();
    auto session = sessions::session_for_target(state, current->folder, target);
    if (!session) {
      failure = std::move(session.error());
    } else if (strict &&
               (!session->cwd || !platform::same_folder_canonical(*session->cwd, working))) {
      failure = "La terminal ha cambiado de carpeta. Revisa el destino antes de volver a ejecutar.";
    } else {
      session_id = session->id;
      std::string text;
      if (action.type == Type::RunScript)
        text = manager + " run " +
               (plain_script_name(action.name)
                    ? action.name
                    : sessions::quote_for_shell(session->shell, action.name));
      else
        text = command;
      // The change of folder goes in front as a line of its own, in the same call: with /a
      // expected and the shell in /b, the text is the cd line, a line feed and then the command.
      if (expected && session->cwd && !platform::same_folder_canonical(*expected, *session->cwd))
        text = sessions::cd_command(session->shell, *expected) + "\n" + text;
      // Marked before typing, because the shell may report the command at once, and
      // on_command_started has to find this activity on the session rather than create another.
      state->sessions->set_session_busy(session->id, id);
      (void)store.update_activity(id, [&](Activity& a) {
        a.session = session->id;
        a.session_number = session->number;
      });
      auto terminal = state->terminals->get(session->id);
      // An error means failure and false means that nothing was typed; both free the session
      // again. After true it stays occupied until the terminal's events release it.
      Result<bool> typed = terminal ? (*terminal)->run_lines(text, *cancel)
                                    : Result<bool>(fail(std::move(terminal.error())));
      if (!typed) {
        failure = std::move(typed.error());
        state->sessions->set_session_busy(session->id, std::nullopt);
      } else if (!*typed) {
        nothing_typed = true;
        state->sessions->set_session_busy(session->id, std::nullopt);
      }
    }
  }
  if (failure) return fail_with(std::move(*failure));
  if (nothing_typed) close_activity(*state, id, ActivityStatus::Cancelled, std::nullopt);
}

}  // namespace

void run_activity_command(const std::shared_ptr<AppState>& state, const std::string& activity_id,
                          const Action& action) {
  run_command(state, activity_id, action, std::nullopt);
}

std::string action_title(const Action& action) {
  switch (action.type) {
    case Type::LargeFiles:
      return "Los " + std::to_string(action.limit) + " archivos más grandes";
    case Type::GitStatus:
      return "Cambios de Git";
    case Type::ListScripts:
      return "Scripts del proyecto";
    case Type::RunScript:
      return "Ejecutar el script «" + action.name + "»";
    case Type::RunCommand:
      return action.title;
    case Type::Exec:
      // A title of nothing but blanks counts as missing, and the command stands in for it.
      return text::trim(action.title).empty() ? action.command : action.title;
    case Type::Terminal:
      return "Terminal";
  }
  return {};
}

// Compares only the fields that matter for the type, so two scripts are the same by name alone,
// and types without such fields are equal as soon as the types match.
bool same_action(const Action& a, const Action& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case Type::LargeFiles:
      return a.limit == b.limit && a.hide_technical == b.hide_technical;
    case Type::RunScript:
      return a.name == b.name;
    case Type::RunCommand:
      return a.id == b.id && a.title == b.title && a.command == b.command;
    case Type::Exec:
      return a.command == b.command && a.title == b.title;
    case Type::GitStatus:
    case Type::ListScripts:
    case Type::Terminal:
      return true;
  }
  return false;
}

}  // namespace tevask::engine
