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
#include "host/host.hpp"
#include "host/http.hpp"
#include "outputs/run_logs.hpp"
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

}  // namespace tevask
