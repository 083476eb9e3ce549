/*
 * Carries terminals from one run to the next through sessions.json and reopens them per folder.
 * load_saved_sessions fills the registry and sets the file's path only when saving is allowed;
 * without that path the savers do nothing. schedule_sessions_save gathers changes into one delayed
 * save_open_terminals. restore_folder_sessions and resume_terminal take records out of the
 * registry under restores.serialise(), open them through resume_saved_session, and put a record
 * back when its terminal cannot be opened.
 */
#include "sessions/saved.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <unordered_set>

#include "app/state.hpp"
#include "base/ids.hpp"
#include "base/runtime.hpp"
#include "base/utf8.hpp"
#include "host/files.hpp"
#include "platform/folders.hpp"
#include "sessions/folders.hpp"
#include "sessions/open.hpp"
#include "term/terminal.hpp"

namespace tevask::sessions {
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kSaveDelay{1000};

// A folder name shown in the terminal must not be able to drive it.
std::string printable(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    char32_t c = utf8::next(text, pos);
    // Covers the C0 codes, DEL, the C1 codes and broken UTF-8. An ESC (0x1B) before "[2J" becomes
    // one U+FFFD, so the rest shows as plain text.
    bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == utf8::kInvalidByte;
    if (control)
      out += "\xEF\xBF\xBD";
    else
      out.append(text.substr(start, pos - start));
  }
  return out;
}

void relaunch_autostart(const std::shared_ptr<AppState>& state, const std::string& key) {
  std::vector<std::string> commands;
  for (const auto& a : state->settings->snapshot().autostart)
    if (platform::same_folder(a.folder, key)) commands.push_back(a.command);
  if (commands.empty()) return;

  std::unordered_set<std::string> dormant;
  for (const auto& s : state->sessions->saved_sessions())
    if (s.id) dormant.insert(*s.id);
  std::set<std::string> relaunched;
  auto ids = state->activities->folder_activity_ids(key);
  // Walks backwards so that the activity listed last wins: if the first and third share a command,
  // only the third is relaunched.
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    auto activity = state->activities->get_activity(*it);
    if (!activity || activity->runs.empty()) continue;
    const auto& last = activity->runs.back();
    if (!last.interrupted) continue;
    if (std::find(commands.begin(), commands.end(), last.command) == commands.end()) continue;
    if (relaunched.contains(last.command)) continue;
    // The activity's own terminal is still dormant, so its command is not started in another one.
    if (activity->session && dormant.contains(*activity->session)) continue;
    // Recorded before the launch, so a failed launch is not tried again in this pass through an
    // earlier activity with the same command.
    relaunched.insert(last.command);
    Target target = Target::automatic();
    if (activity->session) {
      auto live = state->sessions->get_session(*activity->session);
      if (live && !live->busy && platform::same_folder(live->folder, key))
        target = Target::session(live->id);
    }
    // The mark goes only once the relaunch has started, so a launch that fails can be retried
    // at the next restore.
    auto listener = state->listener();
    if (!listener || !listener->launch_command(state, key, last.command, target)) continue;
    (void)state->activities->update_activity(*it, [](activities::Activity& a) {
      if (!a.runs.empty()) a.runs.back().interrupted = false;
    });
  }
}

}  // namespace

void load_saved_sessions(AppState& state, const fs::path& data_dir) {
  auto path = data_dir / "sessions.json";
  std::vector<SavedSession> list;
  bool may_save = true;
  bool damaged = false;
  std::optional<fs::path> kept;
  auto bytes = host::read_file(path);
  // A failed read counts as damage and moves the file aside. A read that succeeds without content
  // leaves the list empty and raises no notice.
  if (!bytes) {
    damaged = true;
    if (auto moved = host::move_aside(path, "json.bak")) kept = *moved;
  } else if (*bytes) {
    if (auto parsed = parse_saved_sessions(**bytes)) {
      list = std::move(*parsed);
    } else {
      damaged = true;
      if (auto copied = host::keep_damaged(path, **bytes, "json.bak")) kept = *copied;
    }
  }
  // A damaged file may be replaced only once a copy is kept. Otherwise no path is set below, and
  // every save in this run returns early.
  may_save = !damaged || kept;
  if (damaged)
    state.notify_on_next_load(host::damaged_file_notice(
        "sessions.json", "no se restauran las terminales guardadas", kept));
  // With restoring turned off the list is emptied, so the next save drops the old terminals from
  // the file. The discarded mark also stops restore_folder_sessions from relaunching autostart
  // commands.
  if (!state.settings->snapshot().restore_terminals) {
    list.clear();
    state.sessions_file.set_discarded();
  }
  // An id that cannot be drawn now is drawn when the session is next restored or saved.
  for (auto& s : list)
    if (!s.id)
      if (auto id = uuid_v4()) s.id = std::move(*id);
  state.sessions->replace_saved(std::move(list));
  if (!may_save) {
    std::fprintf(stderr, "tevask: %s could not be kept aside; it is not replaced in this run\n",
                 path.c_str());
    return;
  }
  // Set last: a save made before replace_saved would write a file without the saved terminals.
  state.sessions_file.set_path(path);
}

void save_open_terminals(AppState& state, bool with_screens) {
  auto path = state.sessions_file.path();
  if (!path) return;
  state.sessions_file.write([&] {
    // Checked under the save lock: the exit sets `closing` before its own save, so a saver that
    // got here first finishes before it and one that comes later writes nothing.
    if (!with_screens && state.closing) return false;
    std::vector<SavedSession> list;
    std::unordered_set<std::string> live_ids;
    for (auto& s : state.sessions->list_sessions()) {
      std::string screen;
      if (with_screens) screen = state.terminals->screen(s.id).value_or("");
      live_ids.insert(s.id);
      list.push_back({s.id, s.folder, s.number, s.name, s.cwd, s.used, std::move(screen)});
    }
    // The live record wins over a saved one with the same id: live a and b with saved b and c give
    // a, b, c. Dormant records keep the screen they were saved with.
    for (auto& s : state.sessions->saved_sessions())
      if (!s.id || !live_ids.contains(*s.id)) list.push_back(std::move(s));
    state.sessions_file.report().note(host::write_atomic(*path, serialize_saved_sessions(list)));
    return true;
  });
}

void schedule_sessions_save(const std::weak_ptr<AppState>& weak) {
  auto state = weak.lock();
  if (!state || state->closing) return;
  if (!state->sessions_file.path()) return;
  // A save is already waiting and will pick up this change as well, so a burst of changes within
  // the delay ends in one write.
  if (!state->sessions_file.mark_pending()) return;
  // A thread of its own, never queued behind commands that wait on a peer.
  runtime::thread_after(kSaveDelay, [weak] {
    auto s = weak.lock();
    if (!s) return;
    // Cleared first: a change made while this save runs schedules the next one.
    s->sessions_file.clear_pending();
    if (!s->closing) save_open_terminals(*s, false);
  });
}

// The saved text is replayed as it is, since its escape sequences draw it. The suffix then leaves
// the alternate screen, resets the colours and prints a grey banner on a new line.
std::string resume_screen(const std::string& screen, const std::string& cwd) {
  // 1047, not 1049: leaving with 1049 also restores a saved cursor, and on a screen that never
  // saved one the cursor jumps to the top-left, so the banner overwrote the screen's last lines.
  return screen + "\x1b[?1047l\x1b[0m\r\n\x1b[90m── Tevask se cerró · terminal nueva en " +
         printable(cwd) + " ──\x1b[0m\r\n";
}

// The record comes by value: callers keep their own copy and put it back in the registry if
// opening fails, so the moves here do not empty it.
Result<Session> resume_saved_session(const std::shared_ptr<AppState>& state,
                                     const std::string& folder, const std::string& folder_dir,
                                     SavedSession saved, const term::Terminals::Spare& spare) {
  std::string cwd = existing_dir(saved.cwd).value_or(folder_dir);
  std::optional<std::uint32_t> number = saved.number;
  std::optional<std::string> id = saved.id;
  // A number must be free within the folder, an id among all live sessions. If live 2 already
  // exists in the folder, a saved 2 is passed on without a number, while its id is kept unless
  // that is taken too.
  for (const auto& live : state->sessions->list_sessions()) {
    if (platform::same_folder(live.folder, folder) && live.number == saved.number) number.reset();
    if (id && live.id == *id) id.reset();
  }
  std::optional<std::string> screen;
  if (!saved.screen.empty()) screen = resume_screen(saved.screen, cwd);
  return open_session_terminal(state, folder, cwd, number, std::move(screen), std::move(id),
                               std::move(saved.name), spare);
}

Result<void> restore_folder_sessions(const std::shared_ptr<AppState>& state,
                                     const std::string& folder) {
  auto resolved = resolve_folder(state->settings->snapshot(), folder);
  if (!resolved) return fail(std::move(resolved.error()));
  const auto& key = resolved->key;
  // Later calls for a claimed folder succeed at once without reopening anything, until forget
  // lifts the claim.
  if (!state->restores.claim(key)) return {};
  {
    auto restore = state->restores.serialise();
    auto& sessions = *state->sessions;
    auto taken = sessions.take_saved_sessions(key);
    std::vector<std::string> reopened;
    for (std::size_t i = 0; i < taken.size(); ++i) {
      auto& saved = taken[i];
      if (!saved.id)
        if (auto id = uuid_v4()) saved.id = std::move(*id);
      // The list is oldest first, so the older surplus goes back and the newest are reopened: with
      // a limit of 4 and 6 taken, indexes 0 and 1 return. Adding to i avoids the unsigned wrap
      // that subtracting from a shorter list would cause.
      if (i + kRestoredPerFolder < taken.size()) {
        sessions.upsert_saved_session(std::move(saved));
        continue;
      }
      // Evicting one of the folder's own terminals to bring a saved one back would only swap
      // them, and the evicted one would come back at the next restore in its turn.
      std::unordered_set<std::string> own;
      // Collected anew for each record, so terminals reopened earlier in this loop are spared as
      // well.
      for (const auto& live : sessions.folder_sessions(key)) own.insert(live.id);
      auto session =
          resume_saved_session(state, key, resolved->dir, saved,
                               [&own](const std::string& id) { return own.contains(id); });
      if (session)
        reopened.push_back(session->id);
      else
        sessions.upsert_saved_session(std::move(saved));
    }
    if (platform::is_workspace_id(key) && sessions.folder_sessions(key).empty()) {
      auto session = open_session_terminal(state, key, resolved->dir, std::nullopt, std::nullopt,
                                           std::nullopt, std::nullopt);
      if (session) reopened.push_back(session->id);
    }
    // Goes from oldest to newest, so the most recently used terminal gets the highest stamp and
    // leads folder_sessions again.
    for (const auto& id : reopened) sessions.touch_session(id);
  }
  if (!state->sessions_file.discarded()) relaunch_autostart(state, key);
  return {};
}

Result<std::vector<SavedSession>> restore_sessions(const std::shared_ptr<AppState>& state,
                                                   const std::string& folder) {
  if (auto restored = restore_folder_sessions(state, folder); !restored)
    return fail(std::move(restored.error()));
  std::vector<SavedSession> out;
  for (auto& s : state->sessions->saved_sessions()) {
    if (!platform::same_folder(s.folder, folder)) continue;
    // Only this copy loses its screen; the registry keeps the text for a later resume or save.
    s.screen.clear();
    out.push_back(std::move(s));
  }
  return out;
}

Result<Session> resume_terminal(const std::shared_ptr<AppState>& state, const std::string& folder,
                                const std::string& id) {
  auto resolved = resolve_folder(state->settings->snapshot(), folder);
  if (!resolved) return fail(std::move(resolved.error()));
  auto restore = state->restores.serialise();
  // Taking the record removes it, so a second request for the same id finds nothing and gets the
  // error instead of a second terminal.
  auto saved = state->sessions->take_saved_session(resolved->key, id);
  if (!saved) return fail("Esa terminal ya no está en reposo.");
  auto session = resume_saved_session(state, resolved->key, resolved->dir, *saved);
  if (!session) {
    state->sessions->upsert_saved_session(std::move(*saved));
    return fail(std::move(session.error()));
  }
  return session;
}

}  // namespace tevask::sessions
