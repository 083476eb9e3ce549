#include "run.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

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
#include "host/memory.hpp"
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

// The state is built off the event-loop thread: reading a full history takes seconds, and
// meanwhile the window serves the page's files and paints. Calls wait in the dispatcher until
// the state is handed over on the event-loop thread, so inline commands keep their thread.
class Startup {
 public:
  Startup(std::shared_ptr<host::Host> host, std::shared_ptr<Dispatcher> dispatcher)
      : host_(std::move(host)), dispatcher_(std::move(dispatcher)) {}

  // Event-loop thread, once.
  void begin(std::vector<std::string> args, std::string cwd) {
    loader_ = std::thread([this, args = std::move(args), cwd = std::move(cwd)]() mutable {
      host::name_this_thread("app-setup");
      wait_for_test_gate();
      auto state = setup_app(
          host_,
          {.args = std::move(args), .cwd = std::move(cwd), .test_seams = host_->test_seams()});
      {
        std::lock_guard lock(mutex_);
        state_ = state;
      }
      host_->post([this, state] { hand_over(state); });
    });
  }

  // The state once loaded; none before.
  std::shared_ptr<AppState> state() {
    std::lock_guard lock(mutex_);
    return state_;
  }

  // Event-loop thread, at the end of the loop: a state still loading is waited for, and calls
  // that waited for it are run before the exit takes everything down.
  void exit() {
    if (loader_.joinable()) loader_.join();
    std::shared_ptr<AppState> state;
    {
      std::lock_guard lock(mutex_);
      state = state_;
    }
    if (!state) return;
    hand_over(state);
    exit_app(*state);
  }

 private:
  void hand_over(const std::shared_ptr<AppState>& state) {
    if (std::exchange(handed_, true)) return;
    dispatcher_->set_state(state);
  }

  // A test holds the load here until it opens the named FIFO for writing: commands sent
  // meanwhile are certain to arrive while the state is loading.
  void wait_for_test_gate() const {
    if (!host_->test_seams()) return;
    const char* gate = std::getenv("TEVASK_TEST_LOAD_GATE");
    if (gate == nullptr || *gate == '\0') return;
    // Opening a FIFO for reading waits for its writer.
    std::ifstream wait(gate);
  }

  std::shared_ptr<host::Host> host_;
  std::shared_ptr<Dispatcher> dispatcher_;
  std::thread loader_;
  std::mutex mutex_;
  std::shared_ptr<AppState> state_;
  bool handed_ = false;  // event-loop thread only
};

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

void run(std::unique_ptr<host::Host> owned, const std::function<void(Dispatcher&)>& extra) {
  std::shared_ptr<host::Host> host(std::move(owned));
  host::bound_allocator();
  host::start_trimmer();
  (void)platform::path_cache();
  // Writes to a closed pipe (a child that ended, a reader that left) are errors, not deaths.
  host::ignore_broken_pipes();

  auto dispatcher = std::make_shared<Dispatcher>(*host);
  register_commands(*dispatcher);
  if (extra) extra(*dispatcher);
  // Lives to the end of the process: the loader and posted work refer to it.
  auto* startup = new Startup(host, dispatcher);

  host::Callbacks callbacks;
  callbacks.invoke = [dispatcher](host::Call&& call) {
    return dispatcher->dispatch(std::move(call));
  };
  callbacks.setup = [startup](host::Host&, std::vector<std::string> args, std::string cwd) {
    startup->begin(std::move(args), std::move(cwd));
  };
  callbacks.second_instance = [](host::Host& s, std::vector<std::string> args, std::string cwd) {
    on_second_instance(s, args, cwd);
  };
  // A request to exit is never refused or delayed; a page loaded again after its process died
  // is told why once it asks for its snapshot.
  callbacks.run_event = [startup](host::Host&, host::RunEvent event) {
    if (event == host::RunEvent::Exit) startup->exit();
    if (event == host::RunEvent::PageReloaded)
      if (auto state = startup->state())
        state->notify_on_next_load(
            "La ventana dejó de funcionar y se ha vuelto a cargar. Lo que estaba en curso sigue.");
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
