// An app state in the test process as far as the engine's AI work needs it: activities publishing
// to `sink`, default settings, keys kept in memory, the AI client's providers all pointed at one
// scripted fake on loopback, and the engine behind session terminals.
#pragma once

#include <memory>

#include "app/state.hpp"
#include "engine/agent/step.hpp"
#include "engine/engine.hpp"
#include "secrets/key_store.hpp"
#include "support/fake_provider.hpp"

namespace tevask::test {

inline void give_scripted_ai(AppState& state, std::shared_ptr<activities::EngineEventSink> sink,
                             const FakeProvider& fake) {
  state.events = std::make_shared<activities::EventHub>(std::move(sink));
  state.activities = std::make_unique<activities::ActivityStore>(state.events);
  state.settings = std::make_unique<settings::SettingsStore>(std::nullopt, settings::Settings{});
  state.keys = secrets::make_key_store(true);
  state.ai = std::make_unique<ai::AiClient>(
      host::HttpClient::create({.user_agent = "Tevask/t"}).value(), fake.bases());
  state.ai->set_local_url(fake.origin() + "/v1/");
  state.engine = std::make_shared<engine::Engine>();
}

}  // namespace tevask::test
