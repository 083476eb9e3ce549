// The requests the user writes for the AI: a new one, the answer to the AI's question about
// one, and another try of one whose interpretation failed. Each checks everything first,
// records the provider and model as the user's choice only then, puts the activity in
// `interpreting`, starts the AI work and returns without waiting for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "activities/activity.hpp"
#include "ai/provider.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::engine {

inline constexpr std::size_t kPromptChars = 12000;
inline constexpr std::size_t kAnswerChars = 1000;
inline constexpr std::string_view kInterpretingTitle = "Interpretando tu petición";
inline constexpr std::string_view kExplainingTitle = "Analizando el error";

// A run of an earlier activity attached to a request.
struct AttachRef {
  std::string id;
  std::uint32_t run = 0;
};

struct PromptRequest {
  std::string folder;  // a workspace id or a folder path, as the sidebar knows the session
  std::string prompt;
  ai::Provider provider = ai::Provider::Gemini;
  std::string model;
  std::optional<AttachRef> attach;
  std::optional<std::string> terminal;  // the live session the user is looking at
};

// The new activity, with its working folder, session and attachment.
[[nodiscard]] Result<activities::Activity> submit_prompt(const std::shared_ptr<AppState>& state,
                                                         const PromptRequest& request);

[[nodiscard]] Result<activities::Activity> answer_clarification(
    const std::shared_ptr<AppState>& state, std::string_view id, std::string_view answer,
    ai::Provider provider, std::string_view model);

[[nodiscard]] Result<activities::Activity> retry_activity(const std::shared_ptr<AppState>& state,
                                                          std::string_view id,
                                                          ai::Provider provider,
                                                          std::string_view model);

}  // namespace tevask::engine

namespace tevask::json {

template <>
struct Codec<engine::AttachRef> {
  static Result<engine::AttachRef> decode(const Json& v);
};

}  // namespace tevask::json
