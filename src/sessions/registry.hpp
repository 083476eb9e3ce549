// Sessions: the numbered terminals of each sidebar entry (a folder path or a workspace id), live
// or kept between runs, and the registry that holds them and tells the page what changed.
//
// One lock guards the live sessions, the saved ones, the remembered working folders and the use
// counter; it is held only for lookups, copies and updates, never while a terminal opens, an
// event is emitted or the change hook runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "activities/events.hpp"
#include "base/json.hpp"
#include "base/json_writer.hpp"

namespace tevask::sessions {

// A live terminal of a sidebar entry. Its id is also its terminal's id in the pool.
struct Session {
  std::string id;
  std::string folder;  // as the caller gave it
  std::uint32_t number = 0;
  std::optional<std::string> name;
  std::string shell;  // empty while the terminal opens: not shown, not saved
  bool tracked = false;
  std::optional<std::string> cwd;
  std::optional<std::string> busy;  // the activity whose command runs in it
  std::uint64_t used = 0;

  bool operator==(const Session&) const = default;
};

// {id, folder, number, name (left out when none), shell, tracked, cwd, busy, used}.
void write(json::Writer& w, const Session& session);
[[nodiscard]] Json to_json(const Session& session);

// A terminal kept between runs, as sessions.json holds it.
struct SavedSession {
  std::optional<std::string> id;
  std::string folder;
  std::uint32_t number = 0;
  std::optional<std::string> name;
  std::optional<std::string> cwd;
  std::uint64_t used = 0;
  std::string screen;  // empty: none

  bool operator==(const SavedSession&) const = default;
  // An object, or an array of the values in key order of which the first three are required.
  static Result<SavedSession> deserialize(Json& value);
};

// {id (when set), folder, number, name (when set), cwd, used, screen (when not empty)}.
void write(json::Writer& w, const SavedSession& saved);
[[nodiscard]] Json to_json(const SavedSession& saved);
// The compact JSON array of sessions.json.
[[nodiscard]] std::string serialize_saved_sessions(const std::vector<SavedSession>& list);
// The strict reading of sessions.json: one bad element, a repeated key or anything after the
// array refuses the whole text.
[[nodiscard]] Result<std::vector<SavedSession>> parse_saved_sessions(std::string_view text);

// Where a command runs: a terminal the registry picks, a given one, or a new one.
struct Target {
  enum class Kind : std::uint8_t { Auto, Session, New };
  Kind kind = Kind::Auto;
  std::string id;  // Session only

  static Target automatic() { return {}; }
  static Target session(std::string id) { return {Kind::Session, std::move(id)}; }
  static Target fresh() { return {Kind::New, {}}; }
  bool operator==(const Target&) const = default;
};

class Sessions {
 public:
  // Publishes through the application's event hub, in one order with the activities' events.
  explicit Sessions(std::shared_ptr<activities::EventHub> events) : events_(std::move(events)) {}
  Sessions(const Sessions&) = delete;
  Sessions& operator=(const Sessions&) = delete;

  [[nodiscard]] std::optional<Session> get_session(std::string_view id) const;
  // Ordered by folder text (bytes), then number.
  [[nodiscard]] std::vector<Session> list_sessions() const;
  // Of one folder (same folder key), most recently used first.
  [[nodiscard]] std::vector<Session> folder_sessions(std::string_view folder) const;
  [[nodiscard]] std::optional<std::string> session_of_activity(std::string_view activity) const;
  [[nodiscard]] std::optional<std::string> session_busy_activity(std::string_view id) const;

  [[nodiscard]] std::vector<SavedSession> saved_sessions() const;
  // Removes the folder's saved sessions and gives them oldest use first.
  [[nodiscard]] std::vector<SavedSession> take_saved_sessions(std::string_view folder);
  // Replaces every saved entry with the record's id, at the end of the list.
  void upsert_saved_session(SavedSession saved);
  // Removes the first saved entry of the folder with that id.
  [[nodiscard]] std::optional<SavedSession> take_saved_session(std::string_view folder,
                                                               std::string_view id);
  // Start-up: the list read from the file. Reports no change.
  void replace_saved(std::vector<SavedSession> list);
  // Points the saved sessions of one folder at another sidebar key. Reports no change.
  void repoint_saved(std::string_view folder, const std::string& new_folder);

  // Points everything of `folder` at `to`: remembered and saved working folders that were the
  // folder itself, saved and live sessions (their working folder stays). Shown live sessions
  // that changed are published.
  void relocate_folder(std::string_view folder, const std::string& to);

  // The working folder of the folder's terminal the pool evicted last.
  void remember_last_cwd(const std::string& folder, const std::string& cwd);
  [[nodiscard]] std::optional<std::string> take_last_cwd(std::string_view folder);

  // Registers a session whose terminal is about to open: the given number or the smallest free
  // one among the folder's live and saved sessions, chosen and inserted under one hold of the
  // lock.
  Session register_opening(const std::string& folder, const std::string& cwd,
                           std::optional<std::uint32_t> number, const std::string& id,
                           std::optional<std::string> name);

  [[nodiscard]] std::uint64_t next_use();
  void set_session_busy(std::string_view id, std::optional<std::string> activity);
  void touch_session(std::string_view id);
  // Emits sessionClosed and reports the change when there was a session.
  std::optional<Session> remove_session(std::string_view id);
  // Changes a live session under the lock; when it really changed and its shell is known, the
  // page gets the new record and a save is scheduled. The record after the change, or none.
  std::optional<Session> update_session(std::string_view id,
                                        const std::function<void(Session&)>& change);

  void set_on_change(std::function<void()> hook);
  void notify_changed();

 private:
  void publish(const Session& before, const Session& after);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Session> live_;
  std::vector<SavedSession> saved_;
  std::vector<std::pair<std::string, std::string>> last_cwds_;
  std::uint64_t use_counter_ = 0;

  std::mutex hook_mutex_;
  std::shared_ptr<const std::function<void()>> on_change_;

  std::shared_ptr<activities::EventHub> events_;
};

}  // namespace tevask::sessions

namespace tevask::json {
// {"type":"auto"}, {"type":"session","id":…} or {"type":"new"}.
template <>
struct Codec<sessions::Target> {
  static Result<sessions::Target> decode(const Json& v);
};
}  // namespace tevask::json
