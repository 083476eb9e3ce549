// The one in-memory home of every activity: by id, in creation order, each with a shared cancel
// flag; bounded to 300 activities per folder and 3,000 in all. Callers get copies and change an
// activity only through these operations, which publish after the store lock is released and
// schedule the history save.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "activities/activity.hpp"
#include "activities/events.hpp"
#include "base/result.hpp"
#include "host/save_report.hpp"

namespace tevask::activities {

inline constexpr std::size_t kFolderLimit = 300;
inline constexpr std::size_t kStoreLimit = 3000;

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// The store lock, which knows which thread holds it: nothing may be published while it is held,
// and that is checked where events leave.
class StoreLock {
 public:
  void lock() {
    mutex_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  void unlock() {
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
  }
  [[nodiscard]] bool held_here() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

 private:
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
};

struct StoredActivity {
  Activity activity;
  CancelFlag cancel;
};

// What the start-up load found. Unless `clean`, the file held something that could not be read
// (its text was copied aside first), so run logs of activities missing from the store may
// still belong to the lost ones and must not be deleted as orphans.
struct HistoryLoad {
  bool clean = true;
  std::size_t loaded = 0;
  std::size_t skipped = 0;                          // elements that could not be read
  std::optional<std::filesystem::path> kept_aside;  // where the damaged text went
};

class ActivityStore {
 public:
  explicit ActivityStore(std::shared_ptr<EventHub> events);
  ActivityStore(const ActivityStore&) = delete;
  ActivityStore& operator=(const ActivityStore&) = delete;

  [[nodiscard]] EventHub& events() const { return *events_; }

  // Stores a new activity (fresh id, created now) and prunes, under one lock, so no copy of the
  // store ever holds more than its limits; then publishes its snapshot and a removal for each
  // pruned activity and schedules the history save. Fails, storing nothing, when no id can be
  // drawn.
  [[nodiscard]] Result<Activity> create_activity(std::string folder, Origin origin,
                                                 std::optional<std::string> prompt,
                                                 std::optional<Action> action,
                                                 ActivityStatus status, std::string title);
  [[nodiscard]] std::optional<Activity> get_activity(std::string_view id) const;
  [[nodiscard]] std::vector<Activity> list_activities() const;
  // The compact JSON text of every activity as the app-state snapshot carries it (each run's
  // output cut to its tail), in store order, written under the store lock without copying the
  // records (a full store is a hundred megabytes of output).
  [[nodiscard]] std::vector<std::string> activity_texts() const;
  // Removes the activity and sets its cancel flag; publishes the removal and schedules a save.
  void remove_activity(std::string_view id);
  // Folders compare by their folder key (platform::same_folder).
  [[nodiscard]] std::vector<std::string> folder_activity_ids(std::string_view folder) const;
  // The shared flag; for an unknown id a new flag that is already set.
  [[nodiscard]] CancelFlag activity_cancel_flag(std::string_view id) const;

  // The callers' functions below run on the stored activity under the store lock: they must be
  // short, and must not publish, use the store or wait.

  // Reads or changes without publishing or saving; nothing for an unknown id.
  template <class F>
  auto with_activity(std::string_view id, F&& f)
      -> std::optional<std::invoke_result_t<F, Activity&>>
  requires(!std::is_void_v<std::invoke_result_t<F, Activity&>>) {
    std::lock_guard lock(shared_->mutex);
    auto* stored = find_locked(id);
    if (stored == nullptr) return std::nullopt;
    return std::forward<F>(f)(stored->activity);
  }
  template <class F>
  bool with_activity(std::string_view id,
                     F&& f) requires std::is_void_v<std::invoke_result_t<F, Activity&>> {
    std::lock_guard lock(shared_->mutex);
    auto* stored = find_locked(id);
    if (stored == nullptr) return false;
    std::forward<F>(f)(stored->activity);
    return true;
  }

  // Changes the activity, then publishes its snapshot and schedules the save; gives the
  // changed copy, or nothing (and publishes nothing) for an unknown id.
  template <class F>
  std::optional<Activity> update_activity(std::string_view id, F&& f) {
    auto copy = change(id, std::forward<F>(f));
    if (copy) after_change(*copy, true);
    return copy;
  }
  // As update_activity when the function returns true; false means it looked and changed
  // nothing, and nothing is published. The changed copy, or nothing.
  template <class F>
  std::optional<Activity> update_activity_if(std::string_view id, F&& f) {
    std::optional<Activity> copy;
    {
      std::lock_guard lock(shared_->mutex);
      auto* stored = find_locked(id);
      if (stored != nullptr && std::forward<F>(f)(stored->activity)) copy = stored->activity;
    }
    if (copy) after_change(*copy, true);
    return copy;
  }
  // As update_activity, without the save (live progress of a scan).
  template <class F>
  std::optional<Activity> update_activity_unsaved(std::string_view id, F&& f) {
    auto copy = change(id, std::forward<F>(f));
    if (copy) after_change(*copy, false);
    return copy;
  }
  // The function changes the activity or refuses with a sentence (a Result); on success the
  // snapshot is published and the save scheduled. Unknown id: "La actividad no existe.".
  template <class F>
  auto try_update_activity(std::string_view id, F&& f) -> std::invoke_result_t<F, Activity&> {
    using R = std::invoke_result_t<F, Activity&>;
    std::optional<Activity> copy;
    R outcome = [&]() -> R {
      std::lock_guard lock(shared_->mutex);
      auto* stored = find_locked(id);
      if (stored == nullptr) return fail(std::string(kNoSuchActivity));
      R r = std::forward<F>(f)(stored->activity);
      if (r) copy = stored->activity;
      return r;
    }();
    if (copy) after_change(*copy, true);
    return outcome;
  }
  // Waits until `decide`, run under the store lock on the stored activity, gives a value (an
  // optional), and gives it; none once the activity is gone. It is asked again after every
  // change the store publishes (a change through `with_activity` publishes nothing and wakes
  // nobody), so the waiter is woken when the activity may go on instead of looking again and
  // again.
  template <class F>
  auto wait_for_activity(std::string_view id, F&& decide) -> std::invoke_result_t<F, Activity&> {
    std::unique_lock lock(shared_->mutex);
    while (true) {
      auto* stored = find_locked(id);
      if (stored == nullptr) return std::nullopt;
      if (auto r = decide(stored->activity)) return r;
      shared_->changed.wait(lock);
    }
  }

  // Walks the activities from the newest to the oldest; the function returns false to stop.
  template <class F>
  void scan_activities(F&& f) const {
    std::lock_guard lock(shared_->mutex);
    for (auto it = shared_->order.rbegin(); it != shared_->order.rend(); ++it) {
      auto found = shared_->by_id.find(*it);
      if (found == shared_->by_id.end()) continue;
      if (!f(static_cast<const Activity&>(found->second.activity))) return;
    }
  }

  // Points every activity of `old_folder` at `new_path`; publishes each changed one and
  // schedules a save even when none changed.
  void relocate_activities(std::string_view old_folder, const std::string& new_path);

  // Runs the git status action again for a finished git status run and stores its result.
  // Meant for a thread of its own; a failure of the action or a vanished activity is ignored.
  using GitStatusRunner = std::function<Result<ActivityResult>(const std::string& folder)>;
  void refresh_activity_git_status(std::string_view id, const GitStatusRunner& git_status);

  // history.json ------------------------------------------------------------------------

  // Reads the file once at start-up (before anything can publish or save), closes the
  // activities that were still open, then sets the path and turns saving on. A file that
  // exists but does not read cleanly is copied aside first; when that copy cannot be made,
  // saving stays off for the run so the file is never replaced.
  HistoryLoad load_history(const std::filesystem::path& path);
  // Saves 500 ms after the first change since the last save; later changes ride along.
  void schedule_history_save();
  // Saves now, waiting for a save in progress (the exit path); like the debounced save, nothing
  // while saving is off.
  void save_history();
  // How a failed save of history.json is said.
  [[nodiscard]] host::SaveReport& save_report() { return shared_->report; }
  // Saves written so far (successful or not), for diagnostics and tests.
  [[nodiscard]] std::uint64_t history_writes() const { return shared_->writes; }
  // A delayed save is scheduled and has not started yet.
  [[nodiscard]] bool history_save_pending() const { return shared_->save_pending; }
  // True on the thread that holds the store lock right now.
  [[nodiscard]] bool lock_held_here() const { return shared_->mutex.held_here(); }

  static constexpr std::string_view kNoSuchActivity = "La actividad no existe.";
  static constexpr std::chrono::milliseconds kSaveDelay{500};

  // The shared part, also held by the delayed saver.
  struct Shared {
    StoreLock mutex;                      // the store lock: by_id and order
    std::condition_variable_any changed;  // after every published change and removal
    std::unordered_map<std::string, StoredActivity> by_id;
    std::vector<std::string> order;  // oldest first
    std::mutex path_mutex;
    std::optional<std::filesystem::path> history_path;
    std::atomic<bool> persistent{false};
    std::mutex save_lock;
    std::atomic<bool> save_pending{false};
    std::atomic<std::uint64_t> writes{0};
    std::size_t last_size = 0;  // of the last saved text; guarded by save_lock
    host::SaveReport report{"history.json"};
  };

 private:
  StoredActivity* find_locked(std::string_view id) const;
  template <class F>
  std::optional<Activity> change(std::string_view id, F&& f) {
    std::lock_guard lock(shared_->mutex);
    auto* stored = find_locked(id);
    if (stored == nullptr) return std::nullopt;
    std::forward<F>(f)(stored->activity);
    return stored->activity;
  }
  void after_change(const Activity& copy, bool save);
  // Called with the store lock held.
  std::vector<std::string> prune_locked(const std::string& folder);

  std::shared_ptr<EventHub> events_;
  std::shared_ptr<Shared> shared_;
};

// Milliseconds since 1970; 0 when the clock reads earlier.
[[nodiscard]] std::uint64_t now_ms();

}  // namespace tevask::activities
