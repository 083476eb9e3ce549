// The built-in actions that the system does itself instead of typing a command: the largest
// files of a folder, the repository's state and the project's scripts. One run is one task on
// the blocking pool; its whole effect is live progress on the activity and one hand-over of the
// outcome.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "activities/action.hpp"
#include "activities/activity.hpp"
#include "activities/ai_error.hpp"
#include "activities/dialogue.hpp"
#include "activities/results.hpp"
#include "activities/steps.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::engine {

struct ActionOutcome {
  activities::ActivityStatus status = activities::ActivityStatus::Succeeded;
  std::optional<activities::ActivityResult> result;  // none on failure
  std::vector<activities::DetailStep> details;
  std::optional<activities::ActivityError> error;  // none on success
};

// Where a run's outcome goes: the activity is closed with it, or an agent task that goes on is
// given it as its next observation. Called once per run, on the run's thread.
using ActionResultFeed =
    std::function<void(AppState& app, const std::string& id, ActionOutcome outcome)>;

// The closing half of the feed: status, finish time, result, details and error written in one
// update, progress cleared, then published and saved. An activity that is gone stays gone.
void close_with_action_outcome(AppState& app, const std::string& id, ActionOutcome outcome);

// The body of the blocking task. Does nothing for an activity that is gone, nor for actions
// that are typed into a terminal (or `terminal`, which has no work here).
void run_catalog_action(AppState& app, const std::string& id, const activities::Action& action,
                        const ActionResultFeed& feed = close_with_action_outcome);

// Starts the run on the blocking pool; the task keeps the application state alive until it
// has handed its outcome over.
void spawn_catalog_action(std::shared_ptr<AppState> app, std::string id, activities::Action action,
                          ActionResultFeed feed = close_with_action_outcome);

inline constexpr std::chrono::milliseconds kProgressInterval{120};

// The live progress of one largest-files run: at most one stored snapshot per interval,
// published without a history save, so a long scan never rewrites history.json.
class LargeFilesProgress {
 public:
  LargeFilesProgress(AppState& app, std::string id) : app_(app), id_(std::move(id)) {}
  // Gives whether the report was stored; `now` is the caller's clock so tests can place reports.
  bool report(const activities::Progress& progress, std::chrono::steady_clock::time_point now);

 private:
  AppState& app_;
  std::string id_;
  std::optional<std::chrono::steady_clock::time_point> last_;
};

// The detail step of a finished scan of `cwd`.
[[nodiscard]] activities::DetailStep large_files_step(const std::string& cwd, std::uint32_t limit,
                                                      bool hide_technical,
                                                      const activities::LargeFilesResult& result);

}  // namespace tevask::engine
