// Start-up: assembles the host, the dispatcher, the setup hook and the run-event handlers, then
// hands the main thread to the event loop.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/dispatcher.hpp"
#include "host/host.hpp"

namespace tevask {

// Never returns: the process ends with the event loop's exit status, or 101 when start-up fails.
// `extra` registers commands beside the program's own (the benchmarks' probes).
[[noreturn]] void run(std::unique_ptr<host::Host> host,
                      const std::function<void(Dispatcher&)>& extra = {});

// Every command of the program, by name.
void register_commands(Dispatcher& dispatcher);

void on_second_instance(host::Host& host, const std::vector<std::string>& args,
                        const std::string& cwd);

}  // namespace tevask
