// The one application state every command receives. Built once by the setup hook, shared by
// reference count; long-lived callbacks keep only weak references to it.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "activities/events.hpp"
#include "activities/store.hpp"
#include "ai/client.hpp"
#include "ai/descriptors.hpp"
#include "host/http.hpp"
#include "host/shell.hpp"
#include "outputs.hpp"
#include "secrets/key_store.hpp"
#include "sessions/engine.hpp"
#include "sessions/registry.hpp"
#include "settings/store.hpp"
#include "term/terminal.hpp"

namespace tevask {

struct AppState : std::enable_shared_from_this<AppState> {
  std::unique_ptr<ai::AiClient> ai;
  std::unique_ptr<settings::SettingsStore> settings;
  std::shared_ptr<secrets::KeyStore> keys;
  // The one sink of "tevask://activity" events, shared by the activity store and the sessions.
  std::shared_ptr<activities::EngineEventSink> events;
  std::unique_ptr<activities::ActivityStore> activities;
  std::shared_ptr<term::Terminals> terminals = std::make_shared<term::Terminals>();
  ai::ModelCache model_cache;
  // Built with the event sink; holds the live and the saved sessions.
  std::unique_ptr<sessions::Sessions> sessions;
  // The listener of every session terminal.
  std::shared_ptr<sessions::Engine> session_engine =
      std::make_shared<sessions::SessionsOnlyEngine>();
  // sessions.json: none until start-up read it, and for the run when it must not be replaced.
  std::mutex sessions_path_lock;
  std::optional<std::filesystem::path> sessions_path;
  std::mutex sessions_save_lock;  // held for a whole write of the file
  std::atomic<std::uint64_t> sessions_writes{0};
  outputs::Outputs outputs;

  // Session keys whose saved sessions were reopened in this run.
  std::mutex restored_folders_lock;
  std::vector<std::string> restored_folders;
  // Workspace sessions whose terminal the pool closed to make room, until their exit arrives.
  std::mutex evicted_sessions_lock;
  std::vector<std::string> evicted_sessions;

  // Serialises the operations that open session terminals for a folder.
  std::mutex restore_lock;
  std::atomic<bool> sessions_save_pending{false};
  std::atomic<bool> closing{false};
  std::atomic<bool> sessions_discarded{false};
};

struct SetupOptions {
  std::vector<std::string> args;  // the program's own arguments, its path first
  std::string cwd;
  bool test_seams = false;  // honour the headless host's TEVASK_TEST_* variables
};

// Builds the state from the data folder. Nothing in it stops the program but an HTTP client
// that cannot be built; every damaged or missing file falls back to a default.
[[nodiscard]] std::shared_ptr<AppState> setup_app(std::shared_ptr<host::Shell> shell,
                                                  const SetupOptions& options);

// The one-time move of plain folders in `folders` onto new workspaces, after copying the data
// files aside once.
void convert_folders_to_workspaces(AppState& state, const std::filesystem::path& data_dir);

// The orderly exit: saves what the user had, stops what runs, in an order that loses nothing.
void exit_app(AppState& state);

}  // namespace tevask
