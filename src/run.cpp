#include "run.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/setup.hpp"
#include "commands/actions.hpp"
#include "commands/app.hpp"
#include "commands/completion.hpp"
#include "commands/desktop.hpp"
#include "commands/engine.hpp"
#include "commands/outputs.hpp"
#include "commands/providers.hpp"
#include "commands/requests.hpp"
#include "commands/sessions.hpp"
#include "commands/settings.hpp"
#include "commands/starting.hpp"
#include "commands/terminals.hpp"
#include "commands/tools.hpp"
#include "commands/workspaces.hpp"
#include "host/app_context.hpp"
#include "host/threads.hpp"
#include "platform/programs.hpp"

namespace tevask {
namespace {

// Builds the context on a thread with an 8 MiB stack, joined at once. The main thread's stack
// size is whatever the system gave the process, while building the context (the configuration
// and the page's asset table) is the one step whose depth we size for ourselves; nothing else
// runs meanwhile, so the wait costs nothing.
const AppContext& context_on_big_stack() {
  const AppContext* context = nullptr;
  if (!host::run_on_own_stack(8u << 20, "app-context", [&] { context = &build_app_context(); })) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::exit(101);
  }
  if (context == nullptr) {
    std::fputs("tevask: building the application context failed\n", stderr);
    std::exit(101);
  }
  return *context;
}

void on_run_event(host::Host&, host::RunEvent event, const std::shared_ptr<AppState>& state) {
  // Only the exit matters; a request to exit is never refused or delayed.
  if (event != host::RunEvent::Exit || !state) return;
  exit_app(*state);
}

}  // namespace

void register_commands(Dispatcher& dispatcher) {
  commands::register_app(dispatcher);
  commands::register_workspaces(dispatcher);
  commands::register_settings(dispatcher);
  commands::register_terminals(dispatcher);
  commands::register_sessions(dispatcher);
  commands::register_outputs(dispatcher);
  commands::register_engine(dispatcher);
  commands::register_desktop(dispatcher);
  commands::register_tools(dispatcher);
  commands::register_completion(dispatcher);
  commands::register_providers(dispatcher);
  commands::register_actions(dispatcher);
  commands::register_requests(dispatcher);
  commands::register_starting(dispatcher);
}

void on_second_instance(host::Host& host, const std::vector<std::string>& args,
                        const std::string& cwd) {
  host.show_main_window();
  if (auto folder = folder_argument(args, cwd)) host.emit("tevask://open-folder", Json(*folder));
}

void run(std::unique_ptr<host::Host> owned) {
  std::shared_ptr<host::Host> host(std::move(owned));
  (void)platform::path_cache();
  // Writes to a closed pipe (a child that ended, a reader that left) are errors, not deaths.
  host::ignore_broken_pipes();

  auto dispatcher = std::make_shared<Dispatcher>(*host);
  register_commands(*dispatcher);
  auto state_slot = std::make_shared<std::shared_ptr<AppState>>();

  host::Callbacks callbacks;
  callbacks.invoke = [dispatcher](host::Call&& call) {
    return dispatcher->dispatch(std::move(call));
  };
  callbacks.setup = [dispatcher, state_slot, host](host::Host&, std::vector<std::string> args,
                                                   std::string cwd) {
    auto state = setup_app(
        host, {.args = std::move(args), .cwd = std::move(cwd), .test_seams = host->test_seams()});
    *state_slot = state;
    dispatcher->set_state(std::move(state));
  };
  callbacks.second_instance = [](host::Host& s, std::vector<std::string> args, std::string cwd) {
    on_second_instance(s, args, cwd);
  };
  callbacks.run_event = [state_slot](host::Host& s, host::RunEvent event) {
    on_run_event(s, event, *state_slot);
  };

  const AppContext& context = context_on_big_stack();
  auto status = host->run(context, std::move(callbacks));
  if (!status) {
    std::fprintf(stderr, "no se pudo iniciar Tevask: %s\n", status.error().c_str());
    std::exit(101);
  }
  std::fflush(nullptr);
  std::exit(*status);
}

}  // namespace tevask
