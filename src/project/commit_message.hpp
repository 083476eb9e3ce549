// The commit box's suggestion: a one-line Spanish commit message asked of the chosen provider
// from the staged paths and their change labels alone; the model never sees file contents.
#pragma once

#include <string>
#include <string_view>

#include "activities/results.hpp"
#include "activities/store.hpp"
#include "ai/client.hpp"
#include "ai/provider.hpp"
#include "ai/request.hpp"
#include "base/result.hpp"
#include "secrets/key_store.hpp"
#include "settings/store.hpp"

namespace tevask::project {

inline constexpr std::size_t kCommitPromptChanges = 80;
inline constexpr std::size_t kSuggestionChars = 200;

[[nodiscard]] const ai::AiTool& commit_message_tool();
[[nodiscard]] std::string_view commit_message_system();
// "Archivos preparados:" and one line per staged change (its label, a blank, its path), the
// first 80 only.
[[nodiscard]] std::string commit_message_prompt(const activities::GitRepoStatus& status);
// The first line of the reply's message, trimmed, without its surrounding double quotes, at most
// 200 characters; empty when the reply holds none.
[[nodiscard]] std::string commit_message_from(const ai::AiReply& reply);

struct CommitMessageDeps {
  const activities::ActivityStore& activities;
  const settings::SettingsStore& settings;
  secrets::KeyStore& keys;
  const ai::AiClient& ai;
};

// Blocking for the one model call; reads the block through a copy and holds no lock meanwhile.
[[nodiscard]] Result<std::string> suggest_commit_message(const CommitMessageDeps& deps,
                                                         std::string_view id, ai::Provider provider,
                                                         const std::string& model);

}  // namespace tevask::project
