/*
 * Keeps the run's memory of restored folders, evicted terminals and early exits, all under one
 * mutex. A folder marked by claim stays so until forget, and an id from note_evicted is answered
 * once by take_evicted. note_opened stores the start time that note_short_exit_streak later
 * consumes to judge a terminal's age.
 */
#include "sessions/restores.hpp"

#include <algorithm>

#include "platform/folders.hpp"

namespace tevask::sessions {

bool Restores::claim(const std::string& key) {
  std::lock_guard lock(mutex_);
  // Check and insertion share one hold of the lock, so of two threads claiming the same folder
  // only one gets true.
  if (std::ranges::any_of(restored_,
                          [&](const std::string& f) { return platform::same_folder(f, key); }))
    return false;
  restored_.push_back(key);
  return true;
}

void Restores::forget(std::string_view folder) {
  std::lock_guard lock(mutex_);
  std::erase_if(restored_, [&](const std::string& f) { return platform::same_folder(f, folder); });
}

std::vector<std::string> Restores::restored() const {
  std::lock_guard lock(mutex_);
  return restored_;
}

void Restores::note_evicted(std::string id) {
  std::lock_guard lock(mutex_);
  evicted_.push_back(std::move(id));
}

bool Restores::take_evicted(std::string_view id) {
  std::lock_guard lock(mutex_);
  auto it = std::ranges::find(evicted_, id);
  if (it == evicted_.end()) return false;
  evicted_.erase(it);
  return true;
}

std::vector<std::string> Restores::evicted() const {
  std::lock_guard lock(mutex_);
  return evicted_;
}

void Restores::note_opened(const std::string& id) {
  std::lock_guard lock(mutex_);
  opened_[id] = std::chrono::steady_clock::now();
}

// The exit of a terminal that lived long, or whose start is unknown, clears the folder's streak.
// Short-lived exits at 0, 20 and 50 s return true at the third; at 0, 30 and 70 s the first has
// expired, so the count is 2.
bool Restores::note_short_exit_streak(const std::string& id, const std::string& folder) {
  auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  auto opened = opened_.find(id);
  bool young = opened != opened_.end() && now - opened->second < kShortLife;
  if (opened != opened_.end()) opened_.erase(opened);
  std::erase_if(short_exits_, [&](const auto& e) { return now - e.second > kStreakWindow; });
  if (!young) {
    std::erase_if(short_exits_,
                  [&](const auto& e) { return platform::same_folder(e.first, folder); });
    return false;
  }
  short_exits_.emplace_back(folder, now);
  auto count = std::ranges::count_if(
      short_exits_, [&](const auto& e) { return platform::same_folder(e.first, folder); });
  if (static_cast<std::size_t>(count) < kStreakExits) return false;
  std::erase_if(short_exits_,
                [&](const auto& e) { return platform::same_folder(e.first, folder); });
  return true;
}

}  // namespace tevask::sessions
