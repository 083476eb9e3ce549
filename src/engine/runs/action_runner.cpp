/*
 * Runs one built-in action in a background task and turns what it produced into a single
 * ActionOutcome. spawn_catalog_action moves everything the task needs into it, run_catalog_action
 * picks the helper for the action type, and the feed receives the outcome; the default feed writes
 * it into the activity. The helpers leave the activity's final fields alone, and only the
 * large-files scan touches the activity on the way, with its progress. The cancel flag is used at
 * both ends: the scan is handed it, and the closing update reads it again, which covers the
 * actions that take no flag.
 */
#include "engine/runs/action_runner.hpp"

#include <fmt/format.h>

#include <utility>

#include "actions/git.hpp"
#include "actions/large_files.hpp"
#include "actions/scripts.hpp"
#include "app/state.hpp"
#include "base/runtime.hpp"
#include "platform/folders.hpp"

namespace tevask::engine {
namespace {

using activities::Action;
using activities::ActivityError;
using activities::ActivityResult;
using activities::ActivityStatus;
using activities::DetailStep;
using activities::ErrorKind;
using activities::Param;

ActivityError action_failed(std::string message) {
  ActivityError error;
  error.kind = ErrorKind::ActionFailed;
  error.message = std::move(message);
  return error;
}

// Sizes are right-aligned in 12 columns so that the paths line up: 1048576 gets five leading
// spaces, while a size of more than 12 digits pushes its path to the right.
std::string file_lines(const activities::LargeFilesResult& result) {
  std::string out;
  for (const auto& file : result.files) {
    if (!out.empty()) out += '\n';
    out += fmt::format("{:>12}  {}", file.size, file.path);
  }
  return out;
}

std::optional<std::string> skipped_lines(const activities::LargeFilesResult& result) {
  // The total decides, not the list: a zero total leaves the step without error text, while a
  // nonzero total with an empty list gives an empty string.
  if (result.skipped_total == 0) return std::nullopt;
  std::string out;
  for (const auto& entry : result.skipped) {
    if (!out.empty()) out += '\n';
    out += entry.path;
    out += " — ";
    out += entry.reason;
  }
  return out;
}

ActionOutcome run_large_files(AppState& app, const std::string& id, const std::string& cwd,
                              const Action& action, const std::atomic<bool>& cancel) {
  LargeFilesProgress progress(app, id);
  auto result =
      actions::scan_large_files(cwd, action.limit, action.hide_technical, cancel, kProgressInterval,
                                [&progress](const activities::Progress& p) {
                                  (void)progress.report(p, std::chrono::steady_clock::now());
                                });
  ActionOutcome outcome;
  // A cancelled scan still hands over its result and its step, so whatever it returned is kept.
  outcome.status = result.cancelled ? ActivityStatus::Cancelled : ActivityStatus::Succeeded;
  // The step reads `result`, so it has to be built before the next line moves it away.
  outcome.details.push_back(large_files_step(cwd, action.limit, action.hide_technical, result));
  outcome.result = ActivityResult{std::move(result)};
  return outcome;
}

ActionOutcome run_git_status(const std::string& cwd) {
  auto status = actions::git_status(cwd);
  ActionOutcome outcome;
  // Taken over before success is tested, so a failed status keeps its steps too.
  outcome.details = std::move(status.details);
  if (status.result) {
    outcome.result = ActivityResult{std::move(*status.result)};
  } else {
    outcome.status = ActivityStatus::Failed;
    outcome.error = action_failed(std::move(status.result.error()));
  }
  return outcome;
}

ActionOutcome run_list_scripts(const std::string& cwd) {
  auto listing = actions::list_scripts_step(cwd);
  ActionOutcome outcome;
  outcome.details.push_back(std::move(listing.step));
  if (listing.result) {
    outcome.result = ActivityResult{std::move(*listing.result)};
  } else {
    outcome.status = ActivityStatus::Failed;
    outcome.error = action_failed(std::move(listing.result.error()));
  }
  return outcome;
}

}  // namespace

bool LargeFilesProgress::report(const activities::Progress& progress,
                                std::chrono::steady_clock::time_point now) {
  // The first report passes because `last_` is still empty. Of reports at 0, 50, 119 and 120 ms,
  // those at 0 and 120 go through.
  if (last_ && now - *last_ < kProgressInterval) return false;
  // Noted before the update, so a report for an activity that is gone returns false and still
  // starts a new interval.
  last_ = now;
  // The unsaved update publishes after the store lock is released; history.json gets the
  // result with the feed's own save.
  return app_.activities
      ->update_activity_unsaved(id_, [&](activities::Activity& a) { a.progress = progress; })
      .has_value();
}

DetailStep large_files_step(const std::string& cwd, std::uint32_t limit, bool hide_technical,
                            const activities::LargeFilesResult& result) {
  DetailStep step;
  step.kind = activities::StepKind::Native;
  step.title = "Recorrido nativo del sistema de archivos";
  step.operation = "::readdir recursivo en segundo plano, sin seguir enlaces simbólicos ni uniones";
  step.cwd = cwd;
  step.params = {
      Param{"Límite", std::to_string(limit)},
      Param{"Carpetas técnicas", hide_technical ? fmt::format("Omitidas ({})", result.hidden_dirs)
                                                : std::string("Incluidas")},
      Param{"Archivos recorridos", std::to_string(result.scanned_files)},
      Param{"Carpetas recorridas", std::to_string(result.scanned_dirs)},
      Param{"Tamaño total recorrido", platform::format_size(result.total_bytes)},
      Param{"Enlaces simbólicos omitidos", std::to_string(result.symlinks_skipped)},
      Param{"Elementos sin leer", std::to_string(result.skipped_total)},
  };
  step.output = file_lines(result);
  step.error = skipped_lines(result);
  step.duration_ms = result.duration_ms;
  return step;
}

// The flag is fetched before the update but read inside it, so a cancel that arrives in between
// still counts. It overrides Failed as well as Succeeded, yet result, details and error are stored
// whichever status wins.
void close_with_action_outcome(AppState& app, const std::string& id, ActionOutcome outcome) {
  auto cancel = app.activities->activity_cancel_flag(id);
  (void)app.activities->update_activity(id, [&](activities::Activity& a) {
    // The cancel only sets the flag and leaves the ending to the action: one that cannot stop
    // (git, package.json) and ends after a cancel must not report success.
    a.status = cancel->load() ? ActivityStatus::Cancelled : outcome.status;
    a.finished_at = activities::now_ms();
    a.progress.reset();
    a.result = std::move(outcome.result);
    // Appended one by one, so steps the activity already had stay in front.
    for (auto& step : outcome.details) a.details.push_back(std::move(step));
    a.error = std::move(outcome.error);
  });
}

void run_catalog_action(AppState& app, const std::string& id, const Action& action,
                        const ActionResultFeed& feed) {
  auto activity = app.activities->get_activity(id);
  if (!activity) return;
  const std::string cwd = activity->working_dir();
  // Taken before the work starts, so a cancel that lands at any point of the run is seen.
  auto cancel = app.activities->activity_cancel_flag(id);

  ActionOutcome outcome;
  switch (action.type) {
    case Action::Type::LargeFiles:
      outcome = run_large_files(app, id, cwd, action, *cancel);
      break;
    case Action::Type::GitStatus:
      outcome = run_git_status(cwd);
      break;
    case Action::Type::ListScripts:
      outcome = run_list_scripts(cwd);
      break;
    case Action::Type::RunScript:
    case Action::Type::RunCommand:
    case Action::Type::Exec:
    case Action::Type::Terminal:
      // These types have no outcome here, so the feed is not called and the activity is left as it
      // was.
      return;
  }
  feed(app, id, std::move(outcome));
}

// The task may run after the caller has returned, so it owns its id, action and feed instead of
// referring to the caller's.
void spawn_catalog_action(std::shared_ptr<AppState> app, std::string id, Action action,
                          ActionResultFeed feed) {
  // git status waits on its child up to the time limit.
  runtime::spawn_waiting("catalog-action",
                         [app = std::move(app), id = std::move(id), action = std::move(action),
                          feed = std::move(feed)] { run_catalog_action(*app, id, action, feed); });
}

}  // namespace tevask::engine
