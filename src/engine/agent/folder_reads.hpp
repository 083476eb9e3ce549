// The agent's folder reads: the head of one file, the names in one folder, and folders found by
// name anywhere on the machine. Every problem becomes the text the model reads; nothing is
// written and nothing private is shown.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "activities/dialogue.hpp"
#include "ai/provider.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::engine {

inline constexpr std::string_view kReadingTitle = "Consultando la carpeta";

struct FolderSearchLimits {
  std::chrono::milliseconds time{3000};
  std::size_t folders = 300'000;
  std::size_t exact = 10;
  std::size_t partial = 20;
  std::size_t depth = 6;
  std::size_t results = 15;
};

// Performs the read on the caller's thread (a blocking worker), records it as a read step of
// the activity and starts the task's next step.
void perform_read_request(const std::shared_ptr<AppState>& state, const std::string& activity_id,
                          const activities::ReadTool& tool, ai::Provider provider,
                          const std::string& model);

// {label, observation}.
[[nodiscard]] std::pair<std::string, std::string> read_folder_observation(
    const std::string& working, const activities::ReadTool& tool,
    const std::vector<std::string>& known, const FolderSearchLimits& limits = {});

// The path inside the working folder it names, canonical; none outside it.
[[nodiscard]] std::optional<std::filesystem::path> resolve_in_folder(const std::string& working,
                                                                     std::string_view path);

// Lower-cased, the Spanish accents folded (not "ê" and the like), only letters and digits.
[[nodiscard]] std::string folder_search_key(std::string_view name);

// Whether an observation tells of a failed read.
[[nodiscard]] bool is_failed_read(std::string_view observation);

}  // namespace tevask::engine
