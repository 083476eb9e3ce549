// The objects of the repository in the working folder that git command lines take: branches,
// commits, tags, remotes, stashes and changed files. git runs with the guards of every git call
// of ours, under its time limit, and each list is kept 2 seconds. Requests for the same list
// while git runs share that one run; a folder whose git passed its limit is not asked again for
// a while, each list's last good items standing in, so a git that never answers costs one wait.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "complete/item.hpp"

namespace tevask::complete {

// Local branches, then remote-tracking ones ("Remota"); the inserts quoted for the shell.
[[nodiscard]] std::vector<CompletionItem> git_branches(const CompletionContext& context);
// "commits", "staged", "tags", "remotes" or "stashes"; any other kind gives none.
[[nodiscard]] std::vector<CompletionItem> git_objects(const CompletionContext& context,
                                                      std::string_view kind);
// Changed and untracked files, then staged ones ("Con cambios").
[[nodiscard]] std::vector<CompletionItem> git_changed_files(const CompletionContext& context);

// What one list's git runs gave: its items, and whether a run gave no answer in time (or
// could not be guarded), so that its items are not to be trusted as the list.
struct GitFetch {
  std::vector<CompletionItem> items;
  bool unanswered = false;
};

// The lists by key. A list is fresh for 2 seconds after it was stored; storing into a map of
// more than 200 lists empties it first, which bounds it without bookkeeping.
class GitCache {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kFreshFor{2};
  static constexpr std::chrono::seconds kRestAfterNoAnswer{30};

  // The list of `key`, a list of `folder`: the fresh one; while the folder rests after an
  // unanswered fetch of any of its lists, the key's last good list; the outcome of a fetch
  // already running for the key, waited for; otherwise what `fetch` gives on this thread.
  // `now` is the clock, a seam for tests.
  [[nodiscard]] std::vector<CompletionItem> get(
      const std::string& key, const std::string& folder, const std::function<GitFetch()>& fetch,
      const std::function<Clock::time_point()>& now = Clock::now);

  [[nodiscard]] std::optional<std::vector<CompletionItem>> fresh(const std::string& key,
                                                                 Clock::time_point now);
  void store(const std::string& key, const std::vector<CompletionItem>& items,
             Clock::time_point now);
  [[nodiscard]] std::size_t size();

 private:
  struct Entry {
    std::optional<Clock::time_point> stored;
    std::vector<CompletionItem> items;  // the last good list
    std::shared_future<std::vector<CompletionItem>> running;
    std::uint64_t flight = 0;  // which fetch `running` is, so a late one clears only its own
  };
  Entry& entry_for(const std::string& key);
  std::vector<CompletionItem> finish(const std::string& key, const std::string& folder,
                                     std::uint64_t flight, GitFetch got,
                                     const std::function<Clock::time_point()>& now = Clock::now);

  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::map<std::string, Clock::time_point, std::less<>> resting_;  // folder: asked again from
  std::uint64_t flights_ = 0;
};

// The limit of each git run of the sources; a seam for tests, which give a git that never
// answers a short one. None restores the default.
void set_git_limit_for_tests(std::optional<std::chrono::milliseconds> limit);

}  // namespace tevask::complete
