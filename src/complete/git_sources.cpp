#include "complete/git_sources.hpp"

#include <array>
#include <atomic>

#include "complete/programs.hpp"
#include "complete/quote.hpp"
#include "complete/runner.hpp"
#include "host/child.hpp"
#include "platform/git.hpp"

namespace tevask::complete {
namespace {

constexpr std::size_t kMaxEntries = 200;
constexpr std::size_t kMaxTags = 60;

std::atomic<std::int64_t> g_limit_ms{std::chrono::milliseconds(kToolLimit).count()};

std::chrono::milliseconds git_limit() {
  return std::chrono::milliseconds(g_limit_ms.load());
}

struct ObjectKind {
  std::vector<std::string> args;
  std::string_view item_kind;
};

// Paths come unquoted from the guards' core.quotePath=false.
const std::vector<std::string> kStagedArgs{"diff", "--name-only", "--cached", "--relative"};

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
  auto insert = quote_for_shell(kind == "file" ? as_argument_path(name) : name, std::nullopt, false,
                                powershell);
  return {std::move(insert), std::move(name), std::string(kind), std::move(detail)};
}

struct GitLines {
  std::vector<std::string> lines;
  bool unanswered = false;
};

// One guarded git run in the working folder: its clean lines when it exits 0; none, marked
// unanswered, when it (or the reading of its configuration) passes its limit.
GitLines git_lines(const CompletionContext& context, const std::vector<std::string>& args) {
  // Started by its absolute path: the folder it runs in never decides which program runs.
  auto path = find_program("git");
  if (!path) return {};
  auto job = platform::git_command(
      {context.working_folder, args, platform::GitAsk::Unasked, git_limit(), *path});
  if (!job) return {{}, job.error().timed_out};
  job->env.emplace_back("PATH", search_path());
  auto child = host::Child::start(*job, {host::Stdio::Null, host::Stdio::Pipe, host::Stdio::Null},
                                  git_limit());
  if (!child) return {};
  auto run = host::capture(*child, {.max_stream = kOutputCap});
  if (!run) return {};
  if (!run->status) return {{}, true};
  if (host::exit_code(*run->status) != 0 || run->out.overflowed) return {};
  return {clean_lines(run->out.bytes), false};
}

}  // namespace

void set_git_limit_for_tests(std::optional<std::chrono::milliseconds> limit) {
  g_limit_ms = limit.value_or(std::chrono::milliseconds(kToolLimit)).count();
}

GitCache::Entry& GitCache::entry_for(const std::string& key) {
  if (auto it = entries_.find(key); it != entries_.end()) return it->second;
  if (entries_.size() > kMaxEntries) entries_.clear();
  return entries_[key];
}

std::vector<CompletionItem> GitCache::get(const std::string& key, const std::string& folder,
                                          const std::function<GitFetch()>& fetch,
                                          const std::function<Clock::time_point()>& now) {
  std::shared_future<std::vector<CompletionItem>> running;
  std::promise<std::vector<CompletionItem>> done;
  std::uint64_t flight = 0;
  {
    std::lock_guard lock(mutex_);
    auto& e = entry_for(key);
    auto at = now();
    if (e.stored && at - *e.stored < kFreshFor) return copy_items(e.items);
    if (auto rest = resting_.find(folder); rest != resting_.end() && at < rest->second)
      return copy_items(e.items);
    if (e.running.valid()) {
      running = e.running;
    } else {
      e.running = done.get_future().share();
      e.flight = flight = ++flights_;
    }
  }
  // Waited for outside the lock, which the fetching thread needs to store what it got.
  if (running.valid()) return copy_items(running.get());

  // This thread fetches for every request of the key that arrives meanwhile, and must answer
  // them whatever happens.
  GitFetch got;
  try {
    got = fetch();
  } catch (...) {
    (void)finish(key, folder, flight, GitFetch{{}, true}, now);
    done.set_exception(std::current_exception());
    throw;
  }
  auto answer = finish(key, folder, flight, std::move(got), now);
  done.set_value(copy_items(answer));
  return answer;
}

std::vector<CompletionItem> GitCache::finish(const std::string& key, const std::string& folder,
                                             std::uint64_t flight, GitFetch got,
                                             const std::function<Clock::time_point()>& now) {
  std::lock_guard lock(mutex_);
  // The map may have been emptied meanwhile, and the key fetched again by another thread.
  auto& e = entry_for(key);
  if (e.flight == flight) e.running = {};
  if (got.unanswered) {
    // A git that hangs in a folder hangs for every list of it: none is asked for a while.
    if (resting_.size() > kMaxEntries) resting_.clear();
    resting_.insert_or_assign(folder, now() + kRestAfterNoAnswer);
  } else {
    e.items = std::move(got.items);
    e.stored = now();
  }
  return copy_items(e.items);
}

std::optional<std::vector<CompletionItem>> GitCache::fresh(const std::string& key,
                                                           Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end() || !it->second.stored || now - *it->second.stored >= kFreshFor)
    return std::nullopt;
  return copy_items(it->second.items);
}

void GitCache::store(const std::string& key, const std::vector<CompletionItem>& items,
                     Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (entries_.size() > kMaxEntries) entries_.clear();
  auto& e = entries_[key];
  e.stored = now;
  e.items = copy_items(items);
}

std::size_t GitCache::size() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::vector<CompletionItem> git_branches(const CompletionContext& context) {
  bool ps = context.powershell;
  return cache().get(
      "branches " + flag(ps) + " " + context.working_folder, context.working_folder, [&] {
        GitFetch got;
        auto local = git_lines(context, {"branch", "--format=%(refname:short)"});
        auto remote = local.unanswered
                          ? GitLines{{}, true}
                          : git_lines(context, {"branch", "-r", "--format=%(refname:short)"});
        got.unanswered = local.unanswered || remote.unanswered;
        for (const auto& line : local.lines) got.items.push_back(git_item(line, "branch", ps));
        for (const auto& line : remote.lines) {
          if (line.find('/') == line.npos || line.ends_with("/HEAD")) continue;
          got.items.push_back(git_item(line, "branch", ps, "Remota"));
        }
        return got;
      });
}

std::vector<CompletionItem> git_objects(const CompletionContext& context, std::string_view kind) {
  bool ps = context.powershell;
  auto key = std::string(kind) + " " + flag(ps) + " " + context.working_folder;
  return cache().get(key, context.working_folder, [&] {
    GitFetch got;
    auto known = object_kind(kind);
    if (!known) return got;
    auto run = git_lines(context, known->args);
    got.unanswered = run.unanswered;
    for (const auto& line : run.lines) {
      auto tab = line.find('\t');
      std::optional<std::string> detail;
      if (tab != line.npos && tab + 1 < line.size()) detail = line.substr(tab + 1);
      got.items.push_back(
          git_item(std::string_view(line).substr(0, tab), known->item_kind, ps, std::move(detail)));
      if (kind == "tags" && got.items.size() == kMaxTags) break;
    }
    return got;
  });
}

std::vector<CompletionItem> git_changed_files(const CompletionContext& context) {
  bool ps = context.powershell;
  return cache().get("changed " + flag(ps) + " " + context.working_folder, context.working_folder,
                     [&] {
                       GitFetch got;
                       // diff-files compares the index's stat data only, where ls-files -m would
                       // read and hash every file whose stat data is stale; ls-files -o reads no
                       // file's content.
                       std::array<std::vector<std::string>, 3> lists{{
                           {"diff-files", "--name-only", "--relative"},
                           {"ls-files", "-o", "--exclude-standard"},
                           kStagedArgs,
                       }};
                       for (const auto& args : lists) {
                         auto run = git_lines(context, args);
                         if (run.unanswered) {
                           got.unanswered = true;
                           break;
                         }
                         for (const auto& line : run.lines)
                           got.items.push_back(git_item(line, "file", ps, "Con cambios"));
                       }
                       return got;
                     });
}

}  // namespace tevask::complete
