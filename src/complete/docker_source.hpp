// The names docker subcommands work on: images, containers and the folder's compose services.
// docker is asked on a background thread and its answer kept a few seconds; a request always
// answers at once, with the last names or with none yet.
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

// The cached names of `kind` ("images", "containers", "services"), or none before docker has
// answered once for it; may start one refresh. Services are kept per folder.
[[nodiscard]] std::optional<std::vector<CompletionItem>> docker_source(
    std::string_view kind, const CompletionContext& context);

// The items of docker's output lines: "<none>" left out, the text after a tab as the detail.
[[nodiscard]] std::vector<CompletionItem> docker_items(const std::vector<std::string>& lines,
                                                       std::string_view item_kind, bool powershell);

// The names by key. A list older than 5 seconds, or none yet, asks for one refresh while the
// old list is still served; storing into a map of more than 200 keys first drops those not
// being refreshed.
class DockerCache {
 public:
  using Clock = std::chrono::steady_clock;
  struct Look {
    std::optional<std::vector<CompletionItem>> items;
    bool refresh = false;  // the caller starts the refresh
  };
  [[nodiscard]] Look look(const std::string& key, Clock::time_point now);
  void store(const std::string& key, std::vector<CompletionItem> items, Clock::time_point now);
  // A refresh that could not start: the next request tries again.
  void abandon(const std::string& key);
  [[nodiscard]] std::size_t size();

 private:
  struct Entry {
    Clock::time_point fetched_at{};
    std::optional<std::vector<CompletionItem>> items;
    bool loading = false;
  };
  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace tevask::complete
