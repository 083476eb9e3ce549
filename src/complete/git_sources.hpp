// The objects of the repository in the working folder that git command lines take: branches,
// commits, tags, remotes, stashes and changed files. git runs on the request's own thread,
// under its time limit, and each list is kept 2 seconds.
#pragma once

#include <chrono>
#include <map>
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

// The lists by key, each with the time it was stored. A list is fresh for 2 seconds; storing
// into a map of more than 200 lists empties it first, which bounds it without bookkeeping.
class GitCache {
 public:
  using Clock = std::chrono::steady_clock;
  [[nodiscard]] std::optional<std::vector<CompletionItem>> fresh(const std::string& key,
                                                                 Clock::time_point now);
  void store(const std::string& key, const std::vector<CompletionItem>& items,
             Clock::time_point now);
  [[nodiscard]] std::size_t size();

 private:
  struct Entry {
    Clock::time_point stored;
    std::vector<CompletionItem> items;
  };
  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace tevask::complete
