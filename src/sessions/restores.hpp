// What the sessions remember about reopening terminals in this run: the folders whose saved
// terminals were reopened, the evicted terminals whose exit is still to come, and the lock that
// makes opening or moving a folder's terminals one step.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tevask::sessions {

class Restores {
 public:
  // True the first time a folder (same folder key) is claimed in this run, until it is
  // forgotten.
  [[nodiscard]] bool claim(const std::string& key);
  // An evicted terminal of the folder: its saved copy is dormant again, to be reopened.
  void forget(std::string_view folder);
  [[nodiscard]] std::vector<std::string> restored() const;

  // A workspace terminal the pool closed to make room: its exit must not open a new one.
  void note_evicted(std::string id);
  // True once for an id noted as evicted.
  [[nodiscard]] bool take_evicted(std::string_view id);
  [[nodiscard]] std::vector<std::string> evicted() const;

  // A session terminal is opening now.
  void note_opened(const std::string& id);
  // The terminal of `id`, of the workspace `folder`, ended. True when the workspace's terminals
  // keep dying young (a broken start-up file): the third exit within a minute of terminals that
  // lived less than ten seconds. Such a workspace is then left without a terminal.
  [[nodiscard]] bool note_short_exit_streak(const std::string& id, const std::string& folder);

  static constexpr std::chrono::seconds kShortLife{10};
  static constexpr std::chrono::seconds kStreakWindow{60};
  static constexpr std::size_t kStreakExits = 3;

  // Held while terminals of a folder are opened or a session's folder is changed, so a check
  // (a workspace left empty, a session still idle) and the step that relies on it are one.
  // Taken before any registry or terminal lock, and never while one is held.
  [[nodiscard]] std::unique_lock<std::mutex> serialise() {
    return std::unique_lock<std::mutex>(open_mutex_);
  }

 private:
  mutable std::mutex mutex_;  // the two lists
  std::vector<std::string> restored_;
  std::vector<std::string> evicted_;
  std::unordered_map<std::string, std::chrono::steady_clock::time_point> opened_;
  std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> short_exits_;
  std::mutex open_mutex_;
};

}  // namespace tevask::sessions
