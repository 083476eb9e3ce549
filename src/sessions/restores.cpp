#include "sessions/restores.hpp"

#include <algorithm>

#include "platform/folders.hpp"

namespace tevask::sessions {

bool Restores::claim(const std::string& key) {
  std::lock_guard lock(mutex_);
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

}  // namespace tevask::sessions
