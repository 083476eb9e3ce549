/*
 * Serves image, container and compose service names from one process-wide map, so a request does
 * not wait for docker. docker_source builds a key and asks look(), which returns the held list and
 * tells at most one caller per key to refresh it. That caller's background job runs docker, turns
 * the lines into items and calls store(). Each look() that asks for a refresh must be followed by
 * store() or abandon() on the same key, or the key stays marked as loading and is not refreshed
 * again.
 */
#include "complete/docker_source.hpp"

#include "complete/background.hpp"
#include "complete/quote.hpp"
#include "complete/runner.hpp"

namespace tevask::complete {
namespace {

constexpr std::chrono::seconds kFreshFor{5};
constexpr std::size_t kMaxEntries = 200;

struct Query {
  std::vector<std::string> args;
  std::string_view item_kind;
};

std::optional<Query> query_for(std::string_view kind) {
  if (kind == "images") return Query{{"images", "--format", "{{.Repository}}:{{.Tag}}"}, "image"};
  if (kind == "containers")
    return Query{{"ps", "-a", "--format", "{{.Names}}\t{{.Image}} · {{.Status}}"}, "container"};
  if (kind == "services") return Query{{"compose", "config", "--services"}, "service"};
  return std::nullopt;
}

// Never destroyed: refresh threads may store while the process exits.
DockerCache& cache() {
  static DockerCache* c = new DockerCache();
  return *c;
}

}  // namespace

DockerCache::Look DockerCache::look(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  // Creates the entry on a key's first look, so the loading mark has a place before any list
  // exists.
  auto& entry = entries_[key];
  bool stale = !entry.items || now - entry.fetched_at >= kFreshFor;
  Look out;
  if (stale && !entry.loading) {
    entry.loading = true;
    out.refresh = true;
  }
  if (entry.items) out.items = copy_items(*entry.items);
  return out;
}

void DockerCache::store(const std::string& key, std::vector<CompletionItem> items,
                        Clock::time_point now) {
  std::lock_guard lock(mutex_);
  // Entries still being refreshed stay, so no key is ever refreshed twice at once.
  if (entries_.size() > kMaxEntries)
    std::erase_if(entries_, [&](const auto& kv) { return !kv.second.loading && kv.first != key; });
  auto& entry = entries_[key];
  entry.fetched_at = now;
  entry.items = std::move(items);
  entry.loading = false;
}

// Leaves the old list and its time alone: the list is still served and the next look asks again.
void DockerCache::abandon(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (auto it = entries_.find(key); it != entries_.end()) it->second.loading = false;
}

std::size_t DockerCache::size() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::vector<CompletionItem> docker_items(const std::vector<std::string>& lines,
                                         std::string_view item_kind, bool powershell) {
  std::vector<CompletionItem> items;
  for (const auto& line : lines) {
    if (line.find("<none>") != line.npos) continue;
    auto tab = line.find('\t');
    std::string name = line.substr(0, tab);
    std::optional<std::string> detail;
    // "web\tnginx" gives the name web and the detail nginx; a tab at the very end gives no detail.
    if (tab != line.npos && tab + 1 < line.size()) detail = line.substr(tab + 1);
    auto insert = quote_for_shell(name, std::nullopt, false, powershell);
    items.push_back(
        {std::move(insert), std::move(name), std::string(item_kind), std::move(detail)});
  }
  return items;
}

std::optional<std::vector<CompletionItem>> docker_source(std::string_view kind,
                                                         const CompletionContext& context) {
  auto query = query_for(kind);
  // An empty list says there is nothing to wait for; nullopt would mean docker has not answered
  // yet.
  if (!query) return std::vector<CompletionItem>{};
  bool ps = context.powershell;
  // The shell is part of the key because the stored inserts are already quoted for it.
  std::string key = "docker " + std::string(kind) + (ps ? " true " : " false ") +
                    (kind == "services" ? context.working_folder : "");
  auto look = cache().look(key, DockerCache::Clock::now());
  if (look.refresh) {
    // Captures copies, since the job can outlive the request and its context.
    bool started = run_in_background([key, query = *query, folder = context.working_folder, ps] {
      auto lines = run_tool_lines("docker", query.args, folder);
      cache().store(key, docker_items(lines, query.item_kind, ps), DockerCache::Clock::now());
    });
    if (!started) cache().abandon(key);
  }
  return std::move(look.items);
}

}  // namespace tevask::complete
