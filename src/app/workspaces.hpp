// The sidebar's sessions: plain folders and workspaces in the settings' `folders`, the one
// selected in `lastFolder`, and the changes the sidebar commands make to them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/provider.hpp"
#include "base/json.hpp"
#include "settings/records.hpp"

namespace tevask {
struct AppState;
}

namespace tevask::app {

// Whether `t` can be opened as the current session: a workspace id listed byte for byte in
// `folders`, or an absolute path naming an existing folder.
[[nodiscard]] bool usable_folder(std::string_view t, const std::vector<std::string>& folders);

struct FolderListResult {
  std::optional<std::string> folder;
  std::vector<std::string> folders;
};

struct WorkspaceResult {
  std::string folder;
  std::vector<std::string> folders;
  std::map<std::string, settings::FolderMeta> folder_meta;
};

[[nodiscard]] Json to_json(const FolderListResult& r);
[[nodiscard]] Json to_json(const WorkspaceResult& r);

// A new workspace starting in `dir` (the home folder when blank), named `name`, selected;
// opens its first session.
[[nodiscard]] Result<WorkspaceResult> add_workspace(AppState& state, std::optional<std::string> dir,
                                                    std::optional<std::string> name);
// The workspace that already starts in `dir`, selected; else a new one.
[[nodiscard]] Result<WorkspaceResult> workspace_for_dir(AppState& state, std::string_view dir);
// Stops the folder's open work, closes its sessions, takes it out of the list and picks a new
// selection when it was selected. Gives the list that is left.
[[nodiscard]] std::vector<std::string> remove_folder(AppState& state, std::string_view folder);
// Everything of a workspace (or a folder) goes: activities, logs, saved sessions, list entry,
// presentation and autostart commands.
[[nodiscard]] FolderListResult delete_workspace(AppState& state, std::string_view folder);

[[nodiscard]] Result<FolderListResult> open_folder(AppState& state, std::string_view folder);
[[nodiscard]] Result<std::vector<std::string>> pin_folder(AppState& state, std::string_view folder);
[[nodiscard]] std::vector<std::string> move_folder(AppState& state, std::string_view folder,
                                                   std::int32_t delta);
void complete_onboarding(AppState& state, std::optional<ai::Provider> provider);

}  // namespace tevask::app
