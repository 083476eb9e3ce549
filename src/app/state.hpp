// The one application state every command receives. Built once by the setup hook, shared by
// reference count; long-lived callbacks keep only weak references to it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "activities/events.hpp"
#include "activities/store.hpp"
#include "ai/client.hpp"
#include "ai/descriptors.hpp"
#include "engine/engine.hpp"
#include "host/host.hpp"
#include "host/http.hpp"
#include "outputs/run_logs.hpp"
#include "secrets/key_store.hpp"
#include "sessions/listener.hpp"
#include "sessions/registry.hpp"
#include "sessions/restores.hpp"
#include "sessions/saved_file.hpp"
#include "settings/store.hpp"
#include "term/terminal.hpp"

namespace tevask {

struct AppState : std::enable_shared_from_this<AppState> {
  std::unique_ptr<ai::AiClient> ai;
  std::unique_ptr<settings::SettingsStore> settings;
  std::shared_ptr<secrets::KeyStore> keys;
  // The one hub of "tevask://activity" events: the activity store, the sessions and the engine
  // publish through it, so the page sees everything in one order.
  std::shared_ptr<activities::EventHub> events;
  std::unique_ptr<activities::ActivityStore> activities;
  std::shared_ptr<term::Terminals> terminals = std::make_shared<term::Terminals>();
  ai::ModelCache model_cache;
  // Built with the event sink; holds the live and the saved sessions.
  std::unique_ptr<sessions::Sessions> sessions;
  // The engine: the listener of every session terminal, and what starts the work that follows
  // a run on its own. Set before the first terminal opens.
  std::shared_ptr<engine::Engine> engine = std::make_shared<engine::SessionsOnlyEngine>();
  // sessions.json and its saves.
  sessions::SavedFile sessions_file;
  // The folders reopened, the evicted terminals and the lock that serialises opening them.
  sessions::Restores restores;
  outputs::Outputs outputs;

  // Says one sentence to the page as a notice (a save that failed, a run left without its log,
  // a damaged file kept aside). Set at start-up; without a page nothing hears it.
  std::function<void(const std::string& text)> notice;
  void notify(const std::string& text) const {
    if (notice) notice(text);
  }

  // The sessions' port, which the engine is.
  [[nodiscard]] std::shared_ptr<sessions::TerminalListener> listener() const { return engine; }

  // The orderly exit has begun: savers stop writing so the exit's own save is the last, and
  // terminals that end are not replaced.
  std::atomic<bool> closing{false};
};

}  // namespace tevask
