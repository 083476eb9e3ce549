// The sessions' application state with the page's commands of sessions, terminals and outputs,
// called in the test process as the page calls them.
#pragma once

#include <future>
#include <memory>
#include <string>

#include "commands/dispatcher.hpp"
#include "commands/outputs.hpp"
#include "commands/sessions.hpp"
#include "commands/terminals.hpp"
#include "sessions/state.hpp"
#include "support/recording_host.hpp"

namespace tevask::test {

struct LocalCommands : sessions::testing::LocalState {
  LocalCommands() {
    commands::register_terminals(dispatcher);
    commands::register_sessions(dispatcher);
    commands::register_outputs(dispatcher);
    dispatcher.set_state(state);
  }
  // The terminals end before the dispatcher that may still answer for them.
  ~LocalCommands() { sessions::stop_terminals(*state); }
  LocalCommands(const LocalCommands&) = delete;
  LocalCommands& operator=(const LocalCommands&) = delete;

  Result<Json> call(const std::string& cmd, Json args) {
    auto answer = std::make_shared<std::promise<Result<Json>>>();
    auto future = answer->get_future();
    host::Call c{cmd, std::move(args),
                 host::Responder([answer](Result<Json> r) { answer->set_value(std::move(r)); })};
    if (!dispatcher.dispatch(std::move(c))) return fail("no such command");
    return future.get();
  }

  RecordingHost shell;
  Dispatcher dispatcher{shell};
};

}  // namespace tevask::test
