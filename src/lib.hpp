// Start-up: assembles the shell, the dispatcher, the setup hook and the run-event handlers, then
// hands the main thread to the event loop.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dispatcher.hpp"
#include "host/shell.hpp"

namespace tevask {

// Never returns: the process ends with the event loop's exit status, or 101 when start-up fails.
[[noreturn]] void run(std::unique_ptr<host::Shell> shell);

// Every command of the program, by name.
void register_commands(Dispatcher& dispatcher);

// The folder a start names: the first argument after the program path that does not begin with
// "-" and that, joined to `cwd` and made canonical, is an existing folder.
[[nodiscard]] std::optional<std::string> folder_argument(const std::vector<std::string>& args,
                                                         const std::string& cwd);

void on_second_instance(host::Shell& shell, const std::vector<std::string>& args,
                        const std::string& cwd);

}  // namespace tevask
