// The engine behind session terminals in the test process: an app state on a temporary data
// folder with run logs under it, real shells of the kind chosen, and the run engine each test
// gives it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/engine.hpp"
#include "platform/shells.hpp"
#include "sessions/state.hpp"

namespace tevask::test {

struct EngineLocal {
  explicit EngineLocal(std::optional<std::string> shell) {
    platform::set_shell_choice(std::move(shell));
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(local.data_dir() / "outputs");
    state->outputs.set_folder(local.data_dir() / "outputs");
  }
  ~EngineLocal() { platform::set_shell_choice(std::nullopt); }
  EngineLocal(const EngineLocal&) = delete;
  EngineLocal& operator=(const EngineLocal&) = delete;

  // In place before the state hands the engine to any terminal.
  void use_engine(std::shared_ptr<engine::Engine> e) {
    engine = std::move(e);
    state->engine = engine;
  }

  sessions::testing::LocalState local;
  std::shared_ptr<AppState>& state = local.state;
  std::filesystem::path work = local.dir.path() / "work";
  std::shared_ptr<engine::Engine> engine = std::make_shared<engine::Engine>();
};

}  // namespace tevask::test
