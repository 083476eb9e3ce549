/*
 * Holds the live sessions, the saved ones and the remembered working folders in memory, and turns
 * sessions to and from JSON. A live record enters through register_opening with an empty shell, is
 * changed by update_session or relocate_folder, and leaves through remove_session. Those changes
 * are reported from copies once mutex_ is released: first an event to the hub, then the change
 * hook. Queries hand out copies too, so no caller holds a reference into the containers. Folders
 * are matched by platform::folder_key, and methods that touch only saved sessions or remembered
 * folders send no event.
 */
#include "sessions/registry.hpp"

#include <algorithm>
#include <array>

#include "base/json_record.hpp"

#include "platform/folders.hpp"

namespace tevask::sessions {
namespace {

using P = json::Presence;
using json::field;
constexpr auto kWhenEmpty = json::Omit::WhenEmpty;

// Written only: the page's record of a live session.
constexpr std::array<json::Field<Session>, 9> kSessionFields{{
    json::written<&Session::id>("id"),
    json::written<&Session::folder>("folder"),
    json::written<&Session::number>("number"),
    json::written<&Session::name, kWhenEmpty>("name"),
    json::written<&Session::shell>("shell"),
    json::written<&Session::tracked>("tracked"),
    json::written<&Session::cwd>("cwd"),
    json::written<&Session::busy>("busy"),
    json::written<&Session::used>("used"),
}};

// A null screen is no screen.
Result<void> read_screen(SavedSession& s, Json& v) {
  std::optional<std::string> screen;
  if (auto r = json::take(screen, v); !r) return r;
  s.screen = std::move(screen).value_or("");
  return {};
}

// One table serves both reading and writing, and its order is also that of the positional array
// form: ["a","/p",2] is id a, folder /p, number 2. Moving or inserting an entry changes what the
// values of such an array mean.
constexpr std::array<json::Field<SavedSession>, 7> kSavedFields{{
    field<&SavedSession::id, kWhenEmpty>("id", P::Nullable),
    field<&SavedSession::folder>("folder", P::Required),
    field<&SavedSession::number>("number", P::Required),
    field<&SavedSession::name, kWhenEmpty>("name", P::Nullable),
    field<&SavedSession::cwd>("cwd", P::Nullable),
    field<&SavedSession::used>("used", P::Defaulted),
    json::read_with(field<&SavedSession::screen, kWhenEmpty>("screen", P::Defaulted), &read_screen),
}};

}  // namespace

void write(json::Writer& w, const Session& s) {
  json::write_record(w, s, kSessionFields);
}

Json to_json(const Session& s) {
  return json::to_tree(s);
}

Result<SavedSession> SavedSession::deserialize(Json& value) {
  return json::read_record(value, SavedSession{}, kSavedFields,
                           {.name = "SavedSession",
                            .repeats = json::Repeats::Refused,
                            .array = json::ArrayForm::Positional});
}

void write(json::Writer& w, const SavedSession& s) {
  json::write_record(w, s, kSavedFields);
}

Json to_json(const SavedSession& s) {
  return json::to_tree(s);
}

std::string serialize_saved_sessions(const std::vector<SavedSession>& list) {
  std::string out;
  json::TextWriter w(out);
  json::put(w, list);
  return out;
}

Result<std::vector<SavedSession>> parse_saved_sessions(std::string_view text) {
  auto parsed = json::parse(text, json::Duplicates::Refuse);
  if (!parsed) return fail(std::move(parsed.error()));
  std::vector<SavedSession> out;
  // The list is filled in a local, so an element that fails halfway yields only the error and no
  // shortened list.
  if (auto r = json::take(out, *parsed); !r) return fail(std::move(r.error()));
  return out;
}

std::optional<Session> Sessions::get_session(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto it = live_.find(std::string(id));
  if (it == live_.end()) return std::nullopt;
  return it->second;
}

std::vector<Session> Sessions::list_sessions() const {
  std::vector<Session> out;
  {
    std::lock_guard lock(mutex_);
    out.reserve(live_.size());
    for (const auto& [id, s] : live_) out.push_back(s);
  }
  // Runs on the copies after the lock is gone. Numbers compare as numbers: folder a with 10 and 2
  // and folder b with 1 come out as a 2, a 10, b 1.
  std::sort(out.begin(), out.end(), [](const Session& a, const Session& b) {
    if (a.folder != b.folder) return a.folder < b.folder;
    return a.number < b.number;
  });
  return out;
}

std::vector<Session> Sessions::folder_sessions(std::string_view folder) const {
  auto key = platform::folder_key(folder);
  std::vector<Session> out;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, s] : live_)
      if (platform::folder_key(s.folder) == key) out.push_back(s);
  }
  std::sort(out.begin(), out.end(),
            [](const Session& a, const Session& b) { return a.used > b.used; });
  return out;
}

std::optional<std::string> Sessions::session_of_activity(std::string_view activity) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, s] : live_)
    if (s.busy && *s.busy == activity) return id;
  return std::nullopt;
}

std::optional<std::string> Sessions::session_busy_activity(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto it = live_.find(std::string(id));
  if (it == live_.end()) return std::nullopt;
  return it->second.busy;
}

std::vector<SavedSession> Sessions::saved_sessions() const {
  std::lock_guard lock(mutex_);
  return saved_;
}

std::vector<SavedSession> Sessions::take_saved_sessions(std::string_view folder) {
  auto key = platform::folder_key(folder);
  std::vector<SavedSession> taken;
  {
    std::lock_guard lock(mutex_);
    std::vector<SavedSession> kept;
    // Both halves keep the list's order, which the stable sort below preserves for equal stamps:
    // two records with used 0 come out as they were stored.
    for (auto& s : saved_) (platform::folder_key(s.folder) == key ? taken : kept).push_back(s);
    saved_ = std::move(kept);
  }
  std::stable_sort(taken.begin(), taken.end(),
                   [](const SavedSession& a, const SavedSession& b) { return a.used < b.used; });
  return taken;
}

void Sessions::upsert_saved_session(SavedSession saved) {
  std::lock_guard lock(mutex_);
  if (saved.id)
    std::erase_if(saved_, [&](const SavedSession& s) { return s.id && *s.id == *saved.id; });
  saved_.push_back(std::move(saved));
}

std::optional<SavedSession> Sessions::take_saved_session(std::string_view folder,
                                                         std::string_view id) {
  auto key = platform::folder_key(folder);
  std::lock_guard lock(mutex_);
  for (auto it = saved_.begin(); it != saved_.end(); ++it) {
    if (it->id && *it->id == id && platform::folder_key(it->folder) == key) {
      // Moved out first, because erase destroys the element and invalidates the iterator.
      auto found = std::move(*it);
      saved_.erase(it);
      return found;
    }
  }
  return std::nullopt;
}

void Sessions::replace_saved(std::vector<SavedSession> list) {
  std::lock_guard lock(mutex_);
  saved_ = std::move(list);
}

// Only the sidebar key changes; cwd stays, unlike in relocate_folder, which also moves a saved cwd
// that was the folder itself.
void Sessions::repoint_saved(std::string_view folder, const std::string& new_folder) {
  auto key = platform::folder_key(folder);
  std::lock_guard lock(mutex_);
  for (auto& s : saved_)
    if (platform::folder_key(s.folder) == key) s.folder = new_folder;
}

void Sessions::relocate_folder(std::string_view folder, const std::string& to) {
  auto key = platform::folder_key(folder);
  auto same = [&](std::string_view f) { return platform::folder_key(f) == key; };
  std::vector<Session> changed;
  {
    std::lock_guard lock(mutex_);
    for (auto& [f, cwd] : last_cwds_) {
      if (!same(f)) continue;
      f = to;
      if (same(cwd)) cwd = to;
    }
    for (auto& s : saved_) {
      if (!same(s.folder)) continue;
      s.folder = to;
      if (s.cwd && same(*s.cwd)) s.cwd = to;
    }
    for (auto& [id, s] : live_) {
      // A session already carrying the exact text of the new folder is left out, so it causes no
      // event.
      if (!same(s.folder) || s.folder == to) continue;
      s.folder = to;
      changed.push_back(s);
    }
  }
  for (const auto& s : changed) {
    if (s.shell.empty()) continue;
    if (events_) events_->publish_event(activities::EngineEvent::session(to_json(s)));
    notify_changed();
  }
}

void Sessions::remember_last_cwd(const std::string& folder, const std::string& cwd) {
  auto key = platform::folder_key(folder);
  std::lock_guard lock(mutex_);
  // Dropping the old entry first leaves one working folder for the key, the latest, which
  // take_last_cwd then hands out once.
  std::erase_if(last_cwds_, [&](const auto& e) { return platform::folder_key(e.first) == key; });
  last_cwds_.emplace_back(folder, cwd);
}

std::optional<std::string> Sessions::take_last_cwd(std::string_view folder) {
  auto key = platform::folder_key(folder);
  std::lock_guard lock(mutex_);
  for (auto it = last_cwds_.begin(); it != last_cwds_.end(); ++it) {
    if (platform::folder_key(it->first) == key) {
      auto cwd = std::move(it->second);
      last_cwds_.erase(it);
      return cwd;
    }
  }
  return std::nullopt;
}

Session Sessions::register_opening(const std::string& folder, const std::string& cwd,
                                   std::optional<std::uint32_t> number, const std::string& id,
                                   std::optional<std::string> name) {
  auto key = platform::folder_key(folder);
  std::lock_guard lock(mutex_);
  // Saved sessions count as taken, so a dormant terminal keeps its number for its return. With
  // live 1 and 2 and saved 4, the search stops at 3; with none it stops at 1.
  if (!number) {
    std::vector<std::uint32_t> taken;
    for (const auto& [other, s] : live_)
      if (platform::folder_key(s.folder) == key) taken.push_back(s.number);
    for (const auto& s : saved_)
      if (platform::folder_key(s.folder) == key) taken.push_back(s.number);
    std::uint32_t n = 1;
    while (std::find(taken.begin(), taken.end(), n) != taken.end()) ++n;
    number = n;
  }
  // The counter is raised directly: next_use would lock mutex_ again while it is held and could
  // deadlock. The empty shell keeps publish silent until an update fills it in.
  Session s{id, folder, *number, std::move(name), "", false, cwd, std::nullopt, ++use_counter_};
  live_.insert_or_assign(id, s);
  return s;
}

std::uint64_t Sessions::next_use() {
  std::lock_guard lock(mutex_);
  return ++use_counter_;
}

void Sessions::set_session_busy(std::string_view id, std::optional<std::string> activity) {
  std::optional<std::uint64_t> stamp;
  // Taken before update_session, since both lock mutex_. Only a start counts as use; clearing the
  // activity leaves used as it was.
  if (activity) stamp = next_use();
  (void)update_session(id, [&](Session& s) {
    s.busy = activity;
    if (stamp) s.used = *stamp;
  });
}

// The fresh stamp alters the record, so touching a shown session also reaches the page and the
// change hook.
void Sessions::touch_session(std::string_view id) {
  auto stamp = next_use();
  (void)update_session(id, [&](Session& s) { s.used = stamp; });
}

std::optional<Session> Sessions::remove_session(std::string_view id) {
  std::optional<Session> removed;
  {
    std::lock_guard lock(mutex_);
    auto it = live_.find(std::string(id));
    if (it == live_.end()) return std::nullopt;
    removed = std::move(it->second);
    live_.erase(it);
  }
  // Shell is not checked here, unlike in publish: a session still opening gets its closing event
  // too.
  if (events_) events_->publish_event(activities::EngineEvent::session_closed(removed->id));
  notify_changed();
  return removed;
}

std::optional<Session> Sessions::update_session(std::string_view id,
                                                const std::function<void(Session&)>& change) {
  Session before;
  Session after;
  {
    std::lock_guard lock(mutex_);
    auto it = live_.find(std::string(id));
    if (it == live_.end()) return std::nullopt;
    before = it->second;
    // The callback runs with mutex_ held, so it must not call a method of this class that locks
    // it, such as next_use or get_session.
    change(it->second);
    after = it->second;
  }
  publish(before, after);
  return after;
}

void Sessions::publish(const Session& before, const Session& after) {
  // The first record to go out is the one whose shell goes from empty to a value; changes before
  // that stay silent.
  if (before == after || after.shell.empty()) return;
  if (events_) events_->publish_event(activities::EngineEvent::session(to_json(after)));
  notify_changed();
}

void Sessions::set_on_change(std::function<void()> hook) {
  // Held by shared pointer so that a notify_changed already running keeps its hook alive while
  // this replaces it. The old hook may therefore still run for a moment after this returns.
  auto shared = std::make_shared<const std::function<void()>>(std::move(hook));
  std::lock_guard lock(hook_mutex_);
  on_change_ = std::move(shared);
}

void Sessions::notify_changed() {
  std::shared_ptr<const std::function<void()>> hook;
  {
    std::lock_guard lock(hook_mutex_);
    hook = on_change_;
  }
  // The pointer is null until a hook is set, and the function itself can be empty. With
  // hook_mutex_ released, the hook may set another one.
  if (hook && *hook) (*hook)();
}

}  // namespace tevask::sessions

namespace tevask::json {

Result<sessions::Target> Codec<sessions::Target>::decode(const Json& v) {
  using sessions::Target;
  ObjectReader r(v);
  auto type = r.req<std::string>("type");
  // Checked before the comparisons, so a missing type is reported as such and not as an unknown
  // variant.
  if (!r.ok()) return fail(r.error());
  if (type == "auto") return Target::automatic();
  if (type == "new") return Target::fresh();
  if (type == "session") {
    auto id = r.req<std::string>("id");
    return r.finish(Target::session(std::move(id)));
  }
  return fail(unknown_variant(type, {"auto", "session", "new"}));
}

}  // namespace tevask::json
