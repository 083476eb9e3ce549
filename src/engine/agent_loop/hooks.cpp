/*
 * Sends decided work on to whoever carries it out and builds the Spanish texts that describe it.
 * An action of a built-in type goes straight to a catalog worker, while every other action and all
 * folder reads go through callbacks installed at run time. Both callbacks share one mutex, and a
 * call made before its setter has run only leaves a line on stderr. The two text builders use
 * nothing but their argument.
 */
#include "engine/agent_loop/hooks.hpp"

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

#include "app/state.hpp"
#include "base/text.hpp"
#include "engine/action_runner.hpp"
#include "engine/agent_loop/observations.hpp"

namespace tevask::engine {
namespace {

// Guards both hooks, and is held just long enough to replace or copy one.
std::mutex hooks_mutex;
TerminalCommandHook terminal_hook;
FolderReadHook read_hook;

}  // namespace

void set_terminal_command_hook(TerminalCommandHook hook) {
  std::lock_guard lock(hooks_mutex);
  terminal_hook = std::move(hook);
}
void set_folder_read_hook(FolderReadHook hook) {
  std::lock_guard lock(hooks_mutex);
  read_hook = std::move(hook);
}

void run_activity_command(AppState& app, const std::string& id, const activities::Action& action) {
  using T = activities::Action::Type;
  if (action.type == T::LargeFiles || action.type == T::GitStatus ||
      action.type == T::ListScripts) {
    // The task owns a reference so the state outlives the run.
    spawn_catalog_action(app.shared_from_this(), id, action, feed_action_result);
    return;
  }
  // The call uses a copy, so a setter running meanwhile can replace the hook without destroying
  // the function in use.
  TerminalCommandHook hook;
  {
    std::lock_guard lock(hooks_mutex);
    hook = terminal_hook;
  }
  // Called outside the hooks lock: the runner types into a terminal.
  if (hook)
    hook(app, id, action);
  else
    std::fprintf(stderr, "tevask: no terminal runner for activity %s\n", id.c_str());
}

void perform_read_request(AppState& app, const std::string& id, const activities::ReadTool& tool,
                          ai::Provider provider, const std::string& model) {
  FolderReadHook hook;
  {
    std::lock_guard lock(hooks_mutex);
    hook = read_hook;
  }
  // Calling an empty std::function would throw, hence the test. The hook runs on the caller's
  // thread, so this returns when the hook does.
  if (hook)
    hook(app, id, tool, provider, model);
  else
    std::fprintf(stderr, "tevask: no folder reader for activity %s\n", id.c_str());
}

std::string read_label(const activities::ReadTool& tool) {
  using T = activities::ReadTool::Type;
  switch (tool.type) {
    case T::View:
      return "Principio de «" + std::string(text::trim(tool.path)) + "»";
    case T::FindDirs:
      return "Carpetas llamadas «" + std::string(text::trim(tool.name)) + "»";
    case T::List: {
      auto dir = text::trim(tool.dir);
      // An empty or "." directory means the folder itself. Pattern "*.cpp" with dir " src " gives
      // "Nombres de los archivos *.cpp de «src»".
      std::string place =
          dir.empty() || dir == "." ? std::string("la carpeta") : "«" + std::string(dir) + "»";
      if (tool.pattern) return "Nombres de los archivos " + *tool.pattern + " de " + place;
      return "Nombres de los archivos de " + place;
    }
  }
  return {};
}

std::string action_title(const activities::Action& action) {
  using T = activities::Action::Type;
  switch (action.type) {
    case T::LargeFiles:
      return "Los " + std::to_string(action.limit) + " archivos más grandes";
    case T::GitStatus:
      return "Cambios de Git";
    case T::ListScripts:
      return "Scripts del proyecto";
    case T::RunScript:
      return "Ejecutar el script «" + action.name + "»";
    case T::RunCommand:
      return action.title;
    case T::Exec:
      // A title of blanks alone counts as missing and the command stands in; RunCommand above has
      // no such fallback.
      return text::trim(action.title).empty() ? action.command : action.title;
    case T::Terminal:
      return "Terminal";
  }
  return {};
}

}  // namespace tevask::engine
