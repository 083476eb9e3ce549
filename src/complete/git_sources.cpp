#include "complete/git_sources.hpp"

#include <array>
#include <functional>

#include "complete/quote.hpp"
#include "complete/runner.hpp"

namespace tevask::complete {
namespace {

constexpr std::chrono::seconds kFreshFor{2};
constexpr std::size_t kMaxEntries = 200;
constexpr std::size_t kMaxTags = 60;

struct ObjectKind {
  std::vector<std::string> args;
  std::string_view item_kind;
};

const std::vector<std::string> kStagedArgs{
    "-c", "core.quotepath=false", "diff", "--name-only", "--cached", "--relative"};

std::optional<ObjectKind> object_kind(std::string_view kind) {
  if (kind == "commits") return ObjectKind{{"log", "-20", "--format=%h%x09%s"}, "commit"};
  if (kind == "staged") return ObjectKind{kStagedArgs, "file"};
  if (kind == "tags") return ObjectKind{{"tag", "--sort=-creatordate"}, "tag"};
  if (kind == "remotes") return ObjectKind{{"remote"}, "remote"};
  if (kind == "stashes") return ObjectKind{{"stash", "list", "--format=%gd%x09%gs"}, "stash"};
  return std::nullopt;
}

// Never destroyed: requests may still run while the process exits.
GitCache& cache() {
  static GitCache* c = new GitCache();
  return *c;
}

std::string flag(bool powershell) {
  return powershell ? "true" : "false";
}

// A name from git becomes one quoted word: a branch called "x;rm -rf ~" is only a name.
CompletionItem git_item(std::string_view line, std::string_view kind, bool powershell,
                        std::optional<std::string> detail = {}) {
  std::string name(line);
  auto insert = quote_for_shell(name, std::nullopt, false, powershell);
  return {std::move(insert), std::move(name), std::string(kind), std::move(detail)};
}

std::vector<CompletionItem> cached_run(const std::string& key,
                                       const std::function<std::vector<CompletionItem>()>& build) {
  if (auto hit = cache().fresh(key, GitCache::Clock::now())) return std::move(*hit);
  auto items = build();
  cache().store(key, items, GitCache::Clock::now());
  return items;
}

std::vector<std::string> git_lines(const CompletionContext& context,
                                   const std::vector<std::string>& args) {
  return run_tool_lines("git", args, context.working_folder);
}

}  // namespace

std::optional<std::vector<CompletionItem>> GitCache::fresh(const std::string& key,
                                                           Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end() || now - it->second.stored >= kFreshFor) return std::nullopt;
  return copy_items(it->second.items);
}

void GitCache::store(const std::string& key, const std::vector<CompletionItem>& items,
                     Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (entries_.size() > kMaxEntries) entries_.clear();
  entries_.insert_or_assign(key, Entry{now, copy_items(items)});
}

std::size_t GitCache::size() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::vector<CompletionItem> git_branches(const CompletionContext& context) {
  bool ps = context.powershell;
  return cached_run("branches " + flag(ps) + " " + context.working_folder, [&] {
    std::vector<CompletionItem> items;
    for (const auto& line : git_lines(context, {"branch", "--format=%(refname:short)"}))
      items.push_back(git_item(line, "branch", ps));
    for (const auto& line : git_lines(context, {"branch", "-r", "--format=%(refname:short)"})) {
      if (line.find('/') == line.npos || line.ends_with("/HEAD")) continue;
      items.push_back(git_item(line, "branch", ps, "Remota"));
    }
    return items;
  });
}

std::vector<CompletionItem> git_objects(const CompletionContext& context, std::string_view kind) {
  bool ps = context.powershell;
  auto key = std::string(kind) + " " + flag(ps) + " " + context.working_folder;
  return cached_run(key, [&] {
    std::vector<CompletionItem> items;
    auto known = object_kind(kind);
    if (!known) return items;
    for (const auto& line : git_lines(context, known->args)) {
      auto tab = line.find('\t');
      std::optional<std::string> detail;
      if (tab != line.npos && tab + 1 < line.size()) detail = line.substr(tab + 1);
      items.push_back(
          git_item(std::string_view(line).substr(0, tab), known->item_kind, ps, std::move(detail)));
      if (kind == "tags" && items.size() == kMaxTags) break;
    }
    return items;
  });
}

std::vector<CompletionItem> git_changed_files(const CompletionContext& context) {
  bool ps = context.powershell;
  return cached_run("changed " + flag(ps) + " " + context.working_folder, [&] {
    std::vector<CompletionItem> items;
    auto changed = git_lines(
        context, {"-c", "core.quotepath=false", "ls-files", "-m", "-o", "--exclude-standard"});
    auto staged = git_lines(context, kStagedArgs);
    for (const auto* list : {&changed, &staged})
      for (const auto& line : *list) items.push_back(git_item(line, "file", ps, "Con cambios"));
    return items;
  });
}

}  // namespace tevask::complete
