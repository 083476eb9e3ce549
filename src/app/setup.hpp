// Building the application state at start and taking it down at exit.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/state.hpp"

namespace tevask {

struct SetupOptions {
  std::vector<std::string> args;  // the program's own arguments, its path first
  std::string cwd;
  bool test_seams = false;  // honour the headless host's TEVASK_TEST_* variables
};

// Builds the state from the data folder. Nothing in it stops the program but an HTTP client
// that cannot be built; every damaged or missing file falls back to a default.
[[nodiscard]] std::shared_ptr<AppState> setup_app(std::shared_ptr<host::Host> host,
                                                  const SetupOptions& options);

// The one-time move of plain folders in `folders` onto new workspaces, after copying the data
// files aside once.
void convert_folders_to_workspaces(AppState& state, const std::filesystem::path& data_dir);

// The orderly exit: saves what the user had, stops what runs, in an order that loses nothing.
void exit_app(AppState& state);

// The folder a start names: the first argument after the program path that does not begin with
// "-" and that, joined to `cwd` and made canonical, is an existing folder.
[[nodiscard]] std::optional<std::string> folder_argument(const std::vector<std::string>& args,
                                                         const std::string& cwd);

}  // namespace tevask
