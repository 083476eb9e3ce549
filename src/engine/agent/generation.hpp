// One-off questions to a model that create no activity: a saved command generated from a
// description, and the probe of whether a model makes the forced tool call the engine needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "activities/ai_error.hpp"
#include "ai/provider.hpp"
#include "base/json_writer.hpp"
#include "base/result.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::engine {

struct GeneratedCommand {
  std::string title;
  std::string command;
  std::string explanation;
  bool destructive = false;
  ai::Provider provider = ai::Provider::Gemini;
  std::string model;
};
struct GenerationQuestion {
  std::string question;
  ai::Provider provider = ai::Provider::Gemini;
  std::string model;
};
struct GenerationFailed {
  activities::ActivityError error;
};
using Generation = std::variant<GeneratedCommand, GenerationQuestion, GenerationFailed>;

// {"kind": "command" | "clarify" | "failed", …}.
void write(json::Writer& w, const Generation& g);

// Blocks for the model call; every failure is a "failed" result, never an error of its own.
[[nodiscard]] Generation generate_command(AppState& app, ai::Provider provider,
                                          std::string_view model, std::string_view description,
                                          const std::optional<std::string>& folder);

// Blocks for the model call. A typed key serves this one call and is never stored.
[[nodiscard]] Result<void> probe_agent(AppState& app, ai::Provider provider, std::string_view model,
                                       std::optional<std::string_view> typed_key);

}  // namespace tevask::engine
