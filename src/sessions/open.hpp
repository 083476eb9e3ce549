// Opening session terminals and choosing the one a command runs in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "activities/activity.hpp"
#include "activities/store.hpp"
#include "base/result.hpp"
#include "sessions/registry.hpp"
#include "term/terminal.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::sessions {

// Registers the session (number and use stamp chosen under one lock), then opens its terminal
// in `cwd` with the engine as its listener and `screen` replayed ahead of the shell's output.
// With `spare`, nothing is opened unless the pool has room without closing a spared terminal.
// Blocks while the shell starts; call it from blocking work.
[[nodiscard]] Result<Session> open_session_terminal(
    const std::shared_ptr<AppState>& state, const std::string& folder, const std::string& cwd,
    std::optional<std::uint32_t> number, std::optional<std::string> screen,
    std::optional<std::string> id, std::optional<std::string> name,
    const term::Terminals::Spare& spare = {});

// The idle terminal a command of `folder` runs in, opened when the target asks for it or none
// is free.
[[nodiscard]] Result<Session> session_for_target(const std::shared_ptr<AppState>& state,
                                                 const std::string& folder, const Target& target);

// `dir` when given; else the folder's own directory, or none when it cannot be resolved.
[[nodiscard]] std::optional<std::string> dir_or_folder_dir(const std::optional<std::string>& dir,
                                                           AppState& state,
                                                           std::string_view folder);

[[nodiscard]] Result<void> write_to_session_terminal(term::Terminals& pool, std::string_view id,
                                                     std::string_view bytes);

// Adds the line to the inputs of the activity's last run (the newest 200 kept), then publishes
// the activity and schedules the save. None for an unknown activity.
std::optional<activities::Activity> append_session_input(activities::ActivityStore& store,
                                                         std::string_view activity_id,
                                                         const std::string& line);

}  // namespace tevask::sessions
