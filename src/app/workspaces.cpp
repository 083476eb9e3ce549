/*
 * Edits the list of folders and workspaces, their metadata and the current selection, all held in
 * the settings store. Commands given a new path check it first; changes are made inside update
 * callbacks and then saved, and returned lists are copied for the answer. Plain folders are
 * identified by path, workspaces by an id whose starting directory sits in the metadata. Removal
 * also reaches the engine: open activities are cancelled and sessions closed before the entry
 * leaves the list.
 */
#include "app/workspaces.hpp"

#include <algorithm>
#include <limits>

#include "app/state.hpp"
#include "base/ids.hpp"
#include "base/text.hpp"
#include "engine/requests/lifecycle.hpp"
#include "platform/folders.hpp"
#include "sessions/saved.hpp"

namespace tevask::app {
namespace {

using settings::Settings;

// Counted in characters after trimming, not bytes; the error sentence in add_workspace spells out
// the same 40.
constexpr std::size_t kMaxNameChars = 40;

// The statuses remove_folder still has to cancel; it leaves an activity in any other status as it
// is.
bool is_open_status(activities::ActivityStatus s) {
  using activities::ActivityStatus;
  return s == ActivityStatus::Interpreting || s == ActivityStatus::AwaitingConfirmation ||
         s == ActivityStatus::Running;
}

// The error_code overload makes a path that cannot be examined count as not a folder instead of
// throwing.
bool is_existing_folder(std::string_view path) {
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::path(path), ec);
}

// Takes the list and the metadata from one snapshot, read after the caller's update, so the two
// agree in the answer.
WorkspaceResult workspace_result(const settings::SettingsStore& store, std::string id) {
  auto s = store.snapshot();
  return WorkspaceResult{std::move(id), std::move(s.folders), std::move(s.folder_meta)};
}

}  // namespace

bool usable_folder(std::string_view t, const std::vector<std::string>& folders) {
  if (platform::is_workspace_id(t))
    return std::find(folders.begin(), folders.end(), t) != folders.end();
  return platform::is_absolute(t) && is_existing_folder(t);
}

Json to_json(const FolderListResult& r) {
  return Json{{"folder", r.folder ? Json(*r.folder) : Json(nullptr)}, {"folders", r.folders}};
}

Json to_json(const WorkspaceResult& r) {
  return Json{{"folder", r.folder},
              {"folders", r.folders},
              {"folderMeta", settings::to_json(r.folder_meta)}};
}

Result<WorkspaceResult> add_workspace(AppState& state, std::optional<std::string> dir,
                                      std::optional<std::string> name) {
  std::string directory;
  if (dir && !text::trim(*dir).empty()) {
    auto checked = platform::check_folder(*dir);
    if (!checked) return fail(std::move(checked.error()));
    directory = std::move(*checked);
  } else {
    directory = platform::home_dir();
  }
  std::optional<std::string> alias;
  // A name that is blank after trimming leaves the alias unset, the same as no name.
  if (name) {
    auto trimmed = text::trim(*name);
    if (text::char_count(trimmed) > kMaxNameChars)
      return fail("El nombre es demasiado largo (máximo 40 caracteres).");
    if (!trimmed.empty()) alias = std::string(trimmed);
  }
  // Drawn before the settings change, so a failed draw leaves them untouched.
  auto drawn = new_workspace_id();
  if (!drawn) return fail(std::move(drawn.error()));
  std::string id = std::move(*drawn);
  state.settings->update([&](Settings& s) {
    s.folders.push_back(id);
    settings::FolderMeta meta;
    meta.alias = alias;
    meta.dir = directory;
    s.folder_meta.insert_or_assign(id, std::move(meta));
    s.last_folder = id;
  });
  state.settings->save();
  // The workspace is already listed, selected and saved here; a failure to open its session does
  // not undo that.
  if (auto opened = sessions::restore_folder_sessions(state.shared_from_this(), id); !opened)
    return fail(std::move(opened.error()));
  return workspace_result(*state.settings, std::move(id));
}

Result<WorkspaceResult> workspace_for_dir(AppState& state, std::string_view dir) {
  auto checked = platform::check_folder(dir);
  if (!checked) return fail(std::move(checked.error()));
  const std::string& d = *checked;
  auto snapshot = state.settings->snapshot();
  for (const auto& entry : snapshot.folders) {
    // Plain folders never match here, even when their path is the same directory.
    if (!platform::is_workspace_id(entry)) continue;
    auto meta = snapshot.folder_meta.find(entry);
    if (meta == snapshot.folder_meta.end() || !meta->second.dir) continue;
    if (!platform::same_folder_canonical(*meta->second.dir, d)) continue;
    state.settings->update([&](Settings& s) { s.last_folder = entry; });
    state.settings->save();
    return workspace_result(*state.settings, entry);
  }
  return add_workspace(state, d, std::nullopt);
}

std::vector<std::string> remove_folder(AppState& state, std::string_view folder) {
  for (const auto& id : state.activities->folder_activity_ids(folder)) {
    auto activity = state.activities->get_activity(id);
    // The result is dropped, so a cancel that fails does not stop the removal.
    if (activity && is_open_status(activity->status)) (void)engine::cancel_activity_run(state, id);
  }
  engine::close_folder_sessions(state, folder);

  std::vector<std::string> left;
  state.settings->update([&](Settings& s) {
    std::erase_if(s.folders,
                  [&](const std::string& entry) { return platform::same_folder(entry, folder); });
    // Runs after the erase, so the removed entry cannot be chosen again. The first workspace or
    // still existing folder in list order is selected; when none qualifies the selection stays
    // empty.
    if (s.last_folder && platform::same_folder(*s.last_folder, folder)) {
      s.last_folder.reset();
      for (const auto& entry : s.folders) {
        if (platform::is_workspace_id(entry) ||
            (platform::is_absolute(entry) && is_existing_folder(entry))) {
          s.last_folder = entry;
          break;
        }
      }
    }
    left = s.folders;
  });
  state.settings->save();
  return left;
}

FolderListResult delete_workspace(AppState& state, std::string_view folder) {
  engine::clear_folder_activities(state, folder);
  auto left = remove_folder(state, folder);
  (void)state.sessions->take_saved_sessions(folder);
  state.settings->update([&](Settings& s) {
    s.folder_meta.erase(std::string(folder));
    std::erase_if(s.autostart, [&](const auto& a) { return a.folder == folder; });
  });
  state.settings->save();
  // Read back from the store because remove_folder may have moved the selection.
  return FolderListResult{state.settings->snapshot().last_folder, std::move(left)};
}

Result<FolderListResult> open_folder(AppState& state, std::string_view folder) {
  if (platform::is_workspace_id(folder)) {
    bool listed = false;
    FolderListResult result;
    state.settings->update([&](Settings& s) {
      listed = std::find(s.folders.begin(), s.folders.end(), folder) != s.folders.end();
      // An unlisted id leaves the settings unchanged, and the save below is skipped.
      if (!listed) return;
      s.last_folder = std::string(folder);
      result = {s.last_folder, s.folders};
    });
    if (!listed) return fail("Esa sesión ya no existe.");
    state.settings->save();
    return result;
  }
  auto checked = platform::check_folder(folder);
  if (!checked) return fail(std::move(checked.error()));
  FolderListResult result;
  state.settings->update([&](Settings& s) {
    auto match = std::find_if(s.folders.begin(), s.folders.end(), [&](const std::string& e) {
      return platform::same_folder_expanded(e, *checked);
    });
    // An entry that names the same folder keeps its own spelling and is selected as written; only
    // a new folder is added, in its checked form.
    std::string session = match != s.folders.end() ? *match : *checked;
    if (match == s.folders.end()) s.folders.push_back(session);
    s.last_folder = session;
    result = {session, s.folders};
  });
  state.settings->save();
  return result;
}

Result<std::vector<std::string>> pin_folder(AppState& state, std::string_view folder) {
  auto checked = platform::check_folder(folder);
  if (!checked) return fail(std::move(checked.error()));
  std::vector<std::string> result;
  state.settings->update([&](Settings& s) {
    // Unlike open_folder, this leaves the selection where it is; a folder already listed is not
    // added twice.
    bool present = std::any_of(s.folders.begin(), s.folders.end(), [&](const std::string& e) {
      return platform::same_folder_expanded(e, *checked);
    });
    if (!present) s.folders.push_back(*checked);
    result = s.folders;
  });
  state.settings->save();
  return result;
}

std::vector<std::string> move_folder(AppState& state, std::string_view folder, std::int32_t delta) {
  std::vector<std::string> result;
  state.settings->update([&](Settings& s) {
    auto it = std::find_if(s.folders.begin(), s.folders.end(),
                           [&](const std::string& e) { return platform::same_folder(e, folder); });
    if (it != s.folders.end()) {
      auto n = static_cast<std::int64_t>(s.folders.size());
      auto i = static_cast<std::int64_t>(it - s.folders.begin());
      // The sum is made in 64 bits, so no delta overflows it. With four entries, moving index 1 by
      // 5 gives 6, clamped to 3; after the erase three remain, so begin() + 3 is the end and the
      // entry lands last.
      auto target = std::clamp<std::int64_t>(i + delta, 0, n - 1);
      std::string entry = std::move(*it);
      s.folders.erase(it);
      s.folders.insert(s.folders.begin() + target, std::move(entry));
    }
    result = s.folders;
  });
  state.settings->save();
  return result;
}

void complete_onboarding(AppState& state, std::optional<ai::Provider> provider) {
  state.settings->update([&](Settings& s) {
    s.onboarding_done = true;
    // Without a provider the active one is kept.
    if (provider) s.active_provider = *provider;
  });
  state.settings->save();
}

}  // namespace tevask::app
