/*
 * Activities live in a map by id, with a vector of ids beside it that holds creation order; both
 * change together under the store lock. A change that is announced follows one path: edit under
 * the lock, keep a copy, release the lock, then publish the copy and schedule the history save.
 * Waiters are woken when an activity they may be watching changes or goes. Creating an activity
 * also prunes old finished ones.
 */
#include "activities/store.hpp"

#include <algorithm>
#include <chrono>
#include <random>
#include <unordered_set>

#include "base/ids.hpp"
#include "base/json_writer.hpp"
#include "base/runtime.hpp"
#include "platform/folders.hpp"

namespace tevask::activities {
namespace {

using platform::folder_key;

// Shared ownership lets a task keep polling its flag after the activity's record has been erased.
CancelFlag new_flag(bool set) {
  return std::make_shared<std::atomic<bool>>(set);
}

}  // namespace

std::uint64_t now_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A negative count cast to unsigned would become a huge time, so it is clamped to 0.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

ActivityStore::ActivityStore(std::shared_ptr<EventHub> events)
    : events_(std::move(events)), shared_(std::make_shared<Shared>()) {}

// The caller must hold the store lock, and the pointer may be used only while it is held: another
// thread could erase the record afterwards.
StoredActivity* ActivityStore::find_locked(std::string_view id) const {
  auto it = shared_->by_id.find(std::string(id));
  return it == shared_->by_id.end() ? nullptr : &it->second;
}

// Must be called with the store lock released, since it publishes. It works from the caller's
// copy, so later edits to the stored activity don't alter this snapshot.
void ActivityStore::after_change(const Activity& copy, bool save) {
  shared_->changed.notify_all();
  events_->publish_event(EngineEvent::snapshot(copy));
  if (save) schedule_history_save();
}

Result<Activity> ActivityStore::create_activity(std::string folder, Origin origin,
                                                std::optional<std::string> prompt,
                                                std::optional<Action> action, ActivityStatus status,
                                                std::string title) {
  auto drawn = uuid_v4();
  if (!drawn) return fail(std::move(drawn.error()));
  Activity a;
  a.id = std::move(*drawn);
  a.created_at = now_ms();
  a.folder = std::move(folder);
  a.origin = std::move(origin);
  a.prompt = std::move(prompt);
  a.action = std::move(action);
  a.status = status;
  a.title = std::move(title);
  std::vector<std::string> pruned;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->order.push_back(a.id);
    // The map gets its own copy; `a` stays behind for the event and the return value, so neither
    // needs the lock again.
    shared_->by_id.insert_or_assign(a.id, StoredActivity{a, new_flag(false)});
    pruned = prune_locked(a.folder);
  }
  if (!pruned.empty()) shared_->changed.notify_all();
  events_->publish_event(EngineEvent::snapshot(a));
  // Removals follow the snapshot because the new activity can itself be pruned, when it is created
  // finished and the older ones are all active. The reverse order would bring it back for
  // listeners.
  for (auto& id : pruned) events_->publish_event(EngineEvent::removed(std::move(id)));
  schedule_history_save();
  return a;
}

// Picks the oldest finished activities over the folder limit, then over the store limit, and
// erases them together. Active ones are passed over, so a count stays above its limit when too few
// are finished.
std::vector<std::string> ActivityStore::prune_locked(const std::string& folder) {
  auto& by_id = shared_->by_id;
  auto& order = shared_->order;
  auto finished = [&](const std::string& id) {
    auto it = by_id.find(id);
    return it != by_id.end() && !is_active(it->second.activity.status);
  };

  std::vector<std::string> selected;
  std::unordered_set<std::string> chosen;

  // Folder pass: the oldest finished activities of the new activity's folder.
  auto key = folder_key(folder);
  // These pointers refer to strings inside `order`, which is why nothing is erased from it until
  // both passes are done.
  std::vector<const std::string*> in_folder;
  for (const auto& id : order) {
    auto it = by_id.find(id);
    if (it != by_id.end() && folder_key(it->second.activity.folder) == key)
      in_folder.push_back(&id);
  }
  if (in_folder.size() > kFolderLimit) {
    // The new activity is already counted: with 301 in the folder the excess is 1, and the oldest
    // finished one goes.
    std::size_t excess = in_folder.size() - kFolderLimit;
    for (const auto* id : in_folder) {
      if (selected.size() == excess) break;
      if (finished(*id) && chosen.insert(*id).second) selected.push_back(*id);
    }
  }

  // Store pass: what the folder pass took already counts as removed.
  std::size_t total = order.size();
  // With 3,002 stored and 1 taken by the folder pass, 3,001 remain, so this pass takes 1 more.
  std::size_t remaining = total > selected.size() ? total - selected.size() : 0;
  if (total != 0 && remaining > kStoreLimit) {
    std::size_t excess = remaining - kStoreLimit;
    std::size_t more = 0;
    for (const auto& id : order) {
      if (more == excess) break;
      if (!chosen.contains(id) && finished(id)) {
        chosen.insert(id);
        selected.push_back(id);
        ++more;
      }
    }
  }

  if (!selected.empty()) {
    // The pruned records go with their flags, which stay unset: nobody cancelled them.
    for (const auto& id : selected) by_id.erase(id);
    std::erase_if(order, [&](const std::string& id) { return chosen.contains(id); });
  }
  return selected;
}

std::optional<Activity> ActivityStore::get_activity(std::string_view id) const {
  std::lock_guard lock(shared_->mutex);
  auto* stored = find_locked(id);
  if (stored == nullptr) return std::nullopt;
  return stored->activity;
}

std::vector<Activity> ActivityStore::list_activities() const {
  std::vector<Activity> out;
  std::lock_guard lock(shared_->mutex);
  out.reserve(shared_->order.size());
  for (const auto& id : shared_->order) {
    auto it = shared_->by_id.find(id);
    if (it != shared_->by_id.end()) out.push_back(it->second.activity);
  }
  return out;
}

std::vector<std::string> ActivityStore::activity_texts(
    const std::function<TextForm(const Activity&)>& decide) const {
  struct Chosen {
    const Activity* activity;
    TextForm form;
  };
  // Held until the texts are written, because `chosen` points at the stored activities instead of
  // copying them.
  std::lock_guard lock(shared_->mutex);
  std::vector<Chosen> chosen;
  chosen.reserve(shared_->order.size());
  // `decide` is asked from newest to oldest, so it can favour recent activities by counting its
  // calls. The reversal below restores store order.
  for (auto id = shared_->order.rbegin(); id != shared_->order.rend(); ++id)
    if (auto it = shared_->by_id.find(*id); it != shared_->by_id.end())
      if (auto form = decide(it->second.activity); form != TextForm::Skip)
        chosen.push_back({&it->second.activity, form});
  std::reverse(chosen.begin(), chosen.end());
  std::vector<std::string> texts(chosen.size());
  // Each index writes only its own string in the presized `texts`, so the chunks share no output
  // and need no further lock.
  runtime::parallel_chunks(chosen.size(), 32, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      json::TextWriter w(texts[i]);
      const Activity& a = *chosen[i].activity;
      switch (chosen[i].form) {
        case TextForm::Card:
          write_card(w, a);
          break;
        case TextForm::Summary:
          write_summary(w, a);
          break;
        default:
          write_with_tails(w, a);
          break;
      }
    }
  });
  return texts;
}

void ActivityStore::remove_activity(std::string_view id) {
  // Copied first because `id` may view the stored key, which the erase destroys, and the removal
  // event still needs it.
  std::string key(id);
  {
    std::lock_guard lock(shared_->mutex);
    auto it = shared_->by_id.find(key);
    if (it == shared_->by_id.end()) return;
    // Set before the erase, which invalidates `it`. Tasks holding the flag then see the
    // cancellation although the record is gone.
    it->second.cancel->store(true);
    shared_->by_id.erase(it);
    std::erase(shared_->order, key);
  }
  shared_->changed.notify_all();
  events_->publish_event(EngineEvent::removed(std::move(key)));
  schedule_history_save();
}

std::vector<std::string> ActivityStore::folder_activity_ids(std::string_view folder) const {
  std::vector<std::string> out;
  auto key = folder_key(folder);
  std::lock_guard lock(shared_->mutex);
  for (const auto& id : shared_->order) {
    auto it = shared_->by_id.find(id);
    if (it != shared_->by_id.end() && folder_key(it->second.activity.folder) == key)
      out.push_back(id);
  }
  return out;
}

CancelFlag ActivityStore::activity_cancel_flag(std::string_view id) const {
  std::lock_guard lock(shared_->mutex);
  auto* stored = find_locked(id);
  // A task that asks after its activity was removed gets a set flag and so stops as if cancelled.
  return stored != nullptr ? stored->cancel : new_flag(true);
}

void ActivityStore::relocate_activities(std::string_view old_folder, const std::string& new_path) {
  // Copies are gathered under the lock and published after it, one snapshot for each moved
  // activity.
  std::vector<Activity> changed;
  {
    auto key = folder_key(old_folder);
    std::lock_guard lock(shared_->mutex);
    for (auto& [id, stored] : shared_->by_id) {
      if (folder_key(stored.activity.folder) != key) continue;
      stored.activity.folder = new_path;
      changed.push_back(stored.activity);
    }
  }
  for (auto& copy : changed) events_->publish_event(EngineEvent::snapshot(std::move(copy)));
  schedule_history_save();
}

void ActivityStore::refresh_activity_git_status(std::string_view id,
                                                const GitStatusRunner& git_status) {
  // Works from a copy so that the git action, which may be slow, runs without the store lock.
  auto activity = get_activity(id);
  if (!activity) return;
  auto result = git_status(activity->working_dir());
  if (!result) return;
  // The id is looked up again here, so an activity removed while git ran is left alone and nothing
  // is published.
  update_activity(id, [&](Activity& a) { a.result = std::move(*result); });
}

}  // namespace tevask::activities
